// The quick shelf view over a real model and vault: what is enabled when, the copy, the chooser,
// drops onto the drop zone, the panel's grip and padding, the header's buttons against their
// background in every way the window becomes light or dark, and renders of the shelf in the
// panel and in the tray window (under test-output/desktop).
#include "core/localizedtext.h"
#include "desktop/panels/quickshelfpanel.h"
#include "desktop/shelf/quickshelfview.h"
#include "platform/preferences.h"
#include "settings/systemappearance.h"
#include "shelftestfixture.h"
#include "support/fakedesktopappearance.h"
#include "support/fakepasteboard.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "ui/resolvedappearance.h"
#include "ui/viewenvironment.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace wm;
using namespace wm::test;

namespace {

// Adds a view over the fixture's model, with a fake pasteboard and a chooser stub whose openings
// are counted.
class ShelfView : public ShelfFixture {
protected:
    QuickShelfView &makeView(QuickShelfModel &shelf)
    {
        // No preferences; the chooser stub calls back only when choice holds URLs, so an empty
        // choice acts as a cancelled chooser that calls nothing.
        QuickShelfViewEnvironment environment{&pasteboard, nullptr,
                                              [this](QWidget *, auto chosen) {
                                                  ++chooserOpened;
                                                  if (!choice.isEmpty())
                                                      chosen(choice);
                                              }};
        // Each call replaces the view held before.
        view = std::make_unique<QuickShelfView>(shelf, environment, QuickShelfActions{});
        return *view;
    }
    template <typename T> T *child(const char *name)
    {
        // Finds a widget by object name anywhere under the view; null when no child of type T has
        // that name.
        return view->findChild<T *>(QLatin1String(name));
    }
    void drop(QMimeData &mime)
    {
        QWidget *zone = child<QWidget>("dropZone");
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the widget: the application routes drops only to a real drag's target.
        static_cast<QObject *>(zone)->event(&event);
        // Whether the zone's handler kept the drop accepted; the model's refusal of a busy file
        // drop shows here as false.
        lastDropTaken = event.isAccepted();
    }

    FakePasteboard pasteboard;
    // URLs the stub chooser hands back; empty stands for a cancel.
    QList<QUrl> choice;
    int chooserOpened = 0;
    bool lastDropTaken = false;
    std::unique_ptr<QuickShelfView> view;
};

} // namespace

TEST_F(ShelfView, ANoteThatCouldNotBeReadDisablesTheEditor)
{
    // One byte over the limit, so the model cannot read the note.
    writeNote(QByteArray(ScratchNote::maximumBytes + 1, 'a'));
    makeView(makeModel());
    EXPECT_FALSE(child<QPlainTextEdit>("note")->isEnabled());
    EXPECT_EQ(child<QLabel>("savedState")->text(), tr8("尚未保存"));
    EXPECT_EQ(child<QLabel>("notice")->text(), tr8("便笺最多保存 1 MB 文字。"));
    // The view goes first, then the model, and neither may rewrite the oversized file on the way
    // out.
    view.reset();
    model.reset();
    EXPECT_EQ(noteOnDisk().size(), ScratchNote::maximumBytes + 1);
}

TEST_F(ShelfView, TypingEditsTheNoteAndCopyPutsOnlyTheTextOnTheClipboard)
{
    makeView(makeModel());
    auto *copy = child<QPushButton>("copy");
    auto *save = child<QPushButton>("saveToVault");
    // With an empty note there is nothing to copy or send, so both buttons start disabled and the
    // note counts as saved.
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(child<QLabel>("savedState")->text(), tr8("已保存到本机"));

    // A single space is enough: both buttons follow whether the note is empty, not whether it is
    // blank.
    child<QPlainTextEdit>("note")->insertPlainText(QStringLiteral(" "));
    EXPECT_EQ(model->note(), QStringLiteral(" "));
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(child<QLabel>("savedState")->text(), tr8("尚未保存"));

    child<QPlainTextEdit>("note")->insertPlainText(QStringLiteral("便笺 note"));
    // Another program's image is on the clipboard first; after the copy only the UTF-8 text format
    // remains, so the copy replaces the whole bundle.
    pasteboard.putFromOtherApplication(
        PasteboardBundle{{{QStringLiteral("image/png"), QByteArray("png")}}});
    copy->click();
    EXPECT_EQ(pasteboard.bundle().formats(),
              QStringList{QStringLiteral("text/plain;charset=utf-8")});
    EXPECT_EQ(pasteboard.bundle().value(QStringLiteral("text/plain;charset=utf-8")),
              QStringLiteral(" 便笺 note").toUtf8());
    EXPECT_FALSE(model->notice());

    // A refused edit puts the model's note back into the editor.
    child<QPlainTextEdit>("note")->setPlainText(
        QString(ScratchNote::maximumBytes + 1, QLatin1Char('x')));
    EXPECT_EQ(child<QPlainTextEdit>("note")->toPlainText(), QStringLiteral(" 便笺 note"));
}

TEST_F(ShelfView, TheDropZoneOpensTheChooserExceptWhileBusyAndDropsAlwaysReachTheModel)
{
    makeView(makeModel());
    auto *button = child<QPushButton>("dropButton");
    // Returned by the stub as soon as the chooser opens, so the click starts an import of two
    // files at once.
    choice = {makeFile(QStringLiteral("a.txt")), makeFile(QStringLiteral("b.txt"))};
    button->click();
    EXPECT_EQ(chooserOpened, 1);
    // While the import runs, the chooser button and the vault button are disabled and the progress
    // bar shows.
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(child<QProgressBar>("progress")->isHidden());
    EXPECT_FALSE(child<QPushButton>("saveToVault")->isEnabled());

    // Busy: a file drop reaches the model, which refuses it; text is still appended.
    QMimeData files;
    files.setUrls({makeFile(QStringLiteral("c.txt"))});
    drop(files);
    // The file drop still reaches the model; its refusal leaves the event not accepted and sets
    // the 20-item notice.
    EXPECT_FALSE(lastDropTaken);
    EXPECT_EQ(model->notice(), tr8("每次最多拖入 20 项。"));
    QMimeData text;
    text.setText(QStringLiteral("dropped"));
    drop(text);
    // Text is taken while busy and shows in the editor.
    EXPECT_TRUE(lastDropTaken);
    EXPECT_EQ(child<QPlainTextEdit>("note")->toPlainText(), QStringLiteral("dropped"));

    ASSERT_TRUE(waitUntilIdle());
    // Idle again: the button returns, the progress bar hides and the notice counts the two saved
    // files.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(child<QProgressBar>("progress")->isHidden());
    EXPECT_EQ(child<QLabel>("notice")->text(), LocalizedText("已保存 {{0}} 项", {QStringLiteral("2")}).resolved());
    // Both saved files are listed; a row previews its entry.
    const QList<QPushButton *> rows = view->findChildren<QPushButton *>(QStringLiteral("favourite"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first()->toolTip(), tr8("预览"));
    // Clicking a favourite row has the fixture preview one file.
    rows.first()->click();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(previewed.size(), 1);

    // A dropped link to another computer's file is no file of ours.
    QMimeData remote;
    // A remote URL is handed on like a file, and the model answers with the unreadable-file
    // notice.
    remote.setData(QStringLiteral("text/uri-list"), "https://example.org/x.txt\r\n");
    drop(remote);
    EXPECT_EQ(model->notice(), tr8("无法读取拖入的文件。"));

    // Cancelling the chooser calls nothing.
    choice.clear();
    const auto notice = model->notice();
    // The chooser opens a second time but calls back nothing, so no import starts and the notice
    // stays.
    button->click();
    EXPECT_EQ(chooserOpened, 2);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->notice(), notice);
}

// A screen reader names every control it can reach: the drop zone and the note among them; in
// the panel, where the shelf scrolls, its area is no nameless stop of its own.
TEST_F(ShelfView, EveryControlIsNamed)
{
    QuickShelfModel &shelf = makeModel();
    QuickShelfView &shown = makeView(shelf);
    shown.resize(400, 520);
    shown.show();
    int named = 0;
    // Only widgets visible within the view that can take focus are checked, as those are the stops
    // a screen reader reaches by keyboard.
    for (QWidget *widget : shown.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&shown) || widget->focusPolicy() == Qt::NoFocus)
            continue;
        const QString name =
            QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        ++named;
    }
    // At least the drop zone and the note are among them.
    EXPECT_GE(named, 2);

    std::unique_ptr<QWidget> panel(
        makeQuickShelfView(shelf, {&pasteboard, nullptr, {}}, {}, true, nullptr));
    ASSERT_TRUE(panel->findChild<QScrollArea *>());
    EXPECT_EQ(test::namelessFillerStops(panel.get()), "");
}

TEST_F(ShelfView, OnlyThePanelHasTheGripAndTheRoomBelow)
{
    QuickShelfModel &shelf = makeModel();
    QuickShelfViewEnvironment environment{&pasteboard, nullptr, {}};
    // The true argument builds the panel variant, false the tray one.
    std::unique_ptr<QWidget> panel(makeQuickShelfView(shelf, environment, {}, true, nullptr));
    auto *surface = qobject_cast<QuickShelfSurface *>(panel.get());
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->grip());
    EXPECT_EQ(surface->grip()->toolTip(), tr8("拖动调整大小"));
    EXPECT_EQ(surface->grip()->accessibleName(), tr8("调整暂存台大小"));
    EXPECT_EQ(surface->layout()->contentsMargins(), QMargins(0, 0, 0, 12));
    surface->resize(400, 500);
    surface->show();
    // The grip is 28 × 26, inset 5 from the bottom-right corner: at 400 × 500 it sits at (367,
    // 469).
    EXPECT_EQ(surface->grip()->geometry(), QRect(400 - 5 - 28, 500 - 5 - 26, 28, 26));
    EXPECT_TRUE(surface->findChild<QScrollArea *>());

    // The tray variant has no grip at all and no margins.
    std::unique_ptr<QWidget> tray(makeQuickShelfView(shelf, environment, {}, false, nullptr));
    auto *traySurface = qobject_cast<QuickShelfSurface *>(tray.get());
    ASSERT_TRUE(traySurface);
    EXPECT_FALSE(traySurface->grip());
    EXPECT_FALSE(tray->findChild<QuickShelfResizeGrip *>());
    EXPECT_EQ(traySurface->layout()->contentsMargins(), QMargins());
}

namespace {

// How a window comes to be drawn light or dark: the stored preference and the desktop's setting
// when the window takes its appearance (after its content was built, as the floating panel
// does), then what changes while it is open.
struct AppearanceCase {
    // Used in the rendered file name and, without dashes, as gtest's parameter name.
    const char *name;
    // The preference value written before the window takes its appearance.
    const char *stored;
    // What the fake desktop reports at that moment.
    DesktopAppearance::Preference desktop;
    const char *storedLater;                                   // empty: unchanged
    std::optional<DesktopAppearance::Preference> desktopLater; // none: unchanged
    // The scheme the window must end up drawn in.
    ColorScheme drawn;
};

class ShelfHeaderContrast : public ShelfView,
                            public ::testing::WithParamInterface<AppearanceCase> {};

} // namespace

// Each of the header's three symbol buttons stands out from the header's background by at least
// 3:1, measured on the rendered shelf: the strongest pixel of the button against the background
// beside it.
TEST_P(ShelfHeaderContrast, HeaderButtonsReadAgainstTheirBackground)
{
    const AppearanceCase c = GetParam();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    prefs->setString(SystemAppearance::preferenceKey(), QString::fromLatin1(c.stored));
    test::FakeDesktopAppearance desktop(c.desktop);
    SystemAppearance system(&desktop);
    QuickShelfViewEnvironment environment{&pasteboard, prefs, {}};

    QWidget root;
    root.setFixedSize(400, 560);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    // The shelf is built before ResolvedAppearance is attached to the root, the order the floating
    // panel uses.
    layout->addWidget(makeQuickShelfView(makeModel(), environment, {}, false, &root));
    ResolvedAppearance appearance(&root, prefs, &system);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // storedLater is "" when unchanged, so its first character decides.
    if (*c.storedLater)
        prefs->setString(SystemAppearance::preferenceKey(), QString::fromLatin1(c.storedLater));
    if (c.desktopLater)
        desktop.setPreference(*c.desktopLater);
    // Later changes take effect only as events are handled, so the case waits until the appearance
    // reports the expected scheme.
    ASSERT_TRUE(test::spinUntil([&] { return appearance.colorScheme() == c.drawn; }));
    // One more event pass so the repaint for the new scheme is done before the grab.
    QCoreApplication::processEvents();

    const QImage image = root.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect header;
    for (const char *name : {"capture", "openApp", "close"}) {
        auto *button = root.findChild<QToolButton *>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        // The button's box in root coordinates, matching the grabbed image.
        const QRect box(button->mapTo(&root, QPoint()), button->size());
        // The union of the three boxes, used to crop the saved image.
        header |= box;
        // The header's own background, in the 8 points between this button and the one before.
        const QColor background = image.pixelColor(box.left() - 4, box.center().y());
        // Starts at 1, a colour's ratio against itself, so a button whose pixels all match the
        // background stays below 3 and fails.
        double strongest = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
        EXPECT_GE(strongest, 3.0) << c.name << ": " << name << " against "
                                  << background.name().toStdString();
    }
    EXPECT_TRUE(
        image.copy(QRect(0, 0, root.width(), header.bottom() + 18))
            .save(renderOutputPath(QStringLiteral("desktop"), QStringLiteral("shelf-header-") +
                                                                  QString::fromLatin1(c.name) +
                                                                  QStringLiteral(".png"))));
}

// The first four cases vary the stored preference with the desktop held light; the last two store
// "system" so the desktop decides.
INSTANTIATE_TEST_SUITE_P(
    Appearances, ShelfHeaderContrast,
    ::testing::Values(
        AppearanceCase{"light", "light", DesktopAppearance::Preference::preferLight, "",
                       std::nullopt, ColorScheme::light},
        AppearanceCase{"dark-stored", "dark", DesktopAppearance::Preference::preferLight, "",
                       std::nullopt, ColorScheme::dark},
        AppearanceCase{"switched-to-dark", "light", DesktopAppearance::Preference::preferLight,
                       "dark", std::nullopt, ColorScheme::dark},
        AppearanceCase{"switched-back-to-light", "dark", DesktopAppearance::Preference::preferLight,
                       "light", std::nullopt, ColorScheme::light},
        AppearanceCase{"dark-desktop", "system", DesktopAppearance::Preference::preferDark, "",
                       std::nullopt, ColorScheme::dark},
        AppearanceCase{"desktop-turns-dark", "system", DesktopAppearance::Preference::preferLight,
                       "", DesktopAppearance::Preference::preferDark, ColorScheme::dark}),
    [](const ::testing::TestParamInfo<AppearanceCase> &info) {
        // gtest accepts only letters, digits and underscores in parameter names, so the dashes are
        // removed.
        return QString::fromLatin1(info.param.name).remove(QLatin1Char('-')).toStdString();
    });

class ShelfRender : public ShelfView, public ::testing::WithParamInterface<ColorScheme> {};

TEST_P(ShelfRender, PanelAndTrayInEachStateToPng)
{
    const ColorScheme scheme = GetParam();
    // Appended to each file name, so both schemes' renders of a state sit side by side.
    const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                       : QStringLiteral("-light.png");
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    writeNote("周三下午三点，三楼会议室。\nBring the new prototype.");
    QuickShelfModel &shelf = makeModel();
    // Three saved files give the favourites list rows to draw.
    shelf.importFiles({makeFile(QStringLiteral("报告.pdf")), makeFile(QStringLiteral("notes.txt")),
                       makeFile(QStringLiteral("photo.png"))});
    ASSERT_TRUE(waitUntilIdle());
    QuickShelfViewEnvironment environment{&pasteboard, prefs, {}};

    const auto render = [&](const QString &state) {
        {
            auto *content = new QWidget;
            content->setPalette(ViewEnvironment::widgetPalette(scheme));
            ViewEnvironment::setColorScheme(content, scheme);
            auto *layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(makeQuickShelfView(shelf, environment, {}, true, content));
            QuickShelfPanel panel(QGuiApplication::primaryScreen(), prefs, content);
            panel.setPalette(ViewEnvironment::widgetPalette(scheme));
            ViewEnvironment::setColorScheme(&panel, scheme);
            // A fixed backdrop per scheme under the panel, so any area the panel leaves unpainted
            // shows that colour in the file.
            QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(scheme == ColorScheme::dark ? QColor(40, 40, 46) : QColor(225, 228, 235));
            // Rendered into the image with its children, without showing a window.
            panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(hasContent(image));
            EXPECT_TRUE(image.save(renderOutputPath(
                QStringLiteral("desktop"), QStringLiteral("shelf-") + state + QStringLiteral("-panel") + suffix)));
        }
        QWidget tray;
        tray.setFixedSize(400, 520);
        tray.setAutoFillBackground(true);
        tray.setPalette(ViewEnvironment::widgetPalette(scheme));
        ViewEnvironment::setColorScheme(&tray, scheme);
        auto *layout = new QVBoxLayout(&tray);
        layout->setContentsMargins(0, 0, 0, 0);
        // The tray holds the shelf in a frameless, resizable scroll area, built without a grip.
        auto *scroll = new QScrollArea(&tray);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(makeQuickShelfView(shelf, environment, {}, false, scroll));
        layout->addWidget(scroll);
        const QImage image = tray.grab().toImage();
        EXPECT_TRUE(hasContent(image));
        EXPECT_TRUE(image.save(renderOutputPath(
            QStringLiteral("desktop"), QStringLiteral("shelf-") + state + QStringLiteral("-tray") + suffix)));
    };
    render(QStringLiteral("idle"));
    // The busy state is set on the vault directly with progress at 0.4, so the bar draws part
    // full.
    vault->setIsBusy(true);
    vault->setProgress(0.4);
    render(QStringLiteral("busy"));
    // Back to idle before the notice state.
    vault->setProgress(0);
    vault->setIsBusy(false);
    // Each of these refused steps sets a notice; the one left after the wait below is the one
    // rendered.
    shelf.updateNote(QString(ScratchNote::maximumBytes + 1, QLatin1Char('x')));
    shelf.importDroppedItems(ShelfDrop{{QUrl(QStringLiteral("https://example.org/a"))}, {}});
    // A long sentence: cut to three lines.
    shelf.importFiles({QUrl::fromLocalFile(dir->filePath(QStringLiteral("missing/") +
                                                         QString(80, QChar(0x957F)) +
                                                         QStringLiteral(".txt")))});
    // Waits for the import of the missing file to end and leave its notice.
    ASSERT_TRUE(waitUntilIdle());
    // Without favourites the notice, the shelf's last line, is in sight.
    vault->setEntries({});
    render(QStringLiteral("notice"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ShelfRender,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));
