// What a new user meets on the first start and in the main window: the guide in front of the
// window it blocks, reopening with a tray icon on screen, texts that fit their labels and rows,
// sheets that grow with their content, readable text on the accent in both appearances, English
// plurals and the platform's shortcut text. The screens also run under the real platform plugin
// with a window manager (see CMakeLists); renders go to <build>/test-output/firstuse/.
#include "app/history/clippreviewwidget.h"
#include "app/history/elidedlabel.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "app/singleinstance.h"
#include "core/localizedtext.h"
#include "screensfixture.h"
#include "settings/brandpalette.h"
#include "settings/systemappearance.h"
#include "support/receivermodeltestaccess.h"
#include "support/renderpng.h"
#include "ui/historyfonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace wm {
namespace {

// ---- helpers --------------------------------------------------------------------------------

QString savePng(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(test::hasContent(image)) << name.toStdString();
    // One folder per platform plugin: offscreen, and xcb under a window manager.
    const QString path = test::renderOutputPath(
        QStringLiteral("firstuse-") + QGuiApplication::platformName(), name + QStringLiteral(".png"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// The visible labels and buttons under `root` whose text does not fit them. Word-wrapped labels
// must hold their lines at their width; elided labels cut their text by design.
QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root) || widget->width() <= 0)
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (dynamic_cast<ElidedLabel *>(label) || label->text().isEmpty() ||
                label->textFormat() == Qt::RichText || !label->pixmap().isNull())
                continue;
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 1)
                    cut << QStringLiteral("wrapped: ") + label->text();
                continue;
            }
            const QString longest = [&] {
                QString line;
                for (const QString &part : label->text().split(QLatin1Char('\n')))
                    if (label->fontMetrics().horizontalAdvance(part) >
                        label->fontMetrics().horizontalAdvance(line))
                        line = part;
                return line;
            }();
            if (label->fontMetrics().horizontalAdvance(longest) > room.width() + 1)
                cut << label->text();
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            if (!button->text().isEmpty() && button->sizeHint().width() > button->width() + 1)
                cut << QStringLiteral("button: ") + button->text();
        } else if (auto *tool = qobject_cast<QToolButton *>(widget)) {
            if (!tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly &&
                tool->sizeHint().width() > tool->width() + 1)
                cut << QStringLiteral("button: ") + tool->text();
        }
    }
    return cut;
}

// Language × appearance, the combinations a user meets.
struct Look {
    const char *language; // a UI language identifier
    const char *appearance;
};

std::string lookName(const ::testing::TestParamInfo<Look> &info)
{
    return std::string(info.param.language == std::string("en") ? "English" : "Chinese") +
           (info.param.appearance == std::string("dark") ? "Dark" : "Light");
}

class FirstUseScreens : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(GetParam().language)});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
    QString suffix() const
    {
        return QStringLiteral("-%1-%2").arg(QString::fromLatin1(GetParam().language),
                                            QString::fromLatin1(GetParam().appearance));
    }
};

// ---- the guide and the window -----------------------------------------------------------------

TEST(FirstUse, GuideComesUpActiveInFrontOfTheWindowItBlocks)
{
    test::ShellFixture f;
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet() != nullptr; }));
    QDialog *guide = window->setupGuideSheet();
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::activeWindow() == guide; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(guide->isVisible());

    // Showing the window again (another start, the tray) keeps the guide the active one.
    f.delegate->showMainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::activeWindow() == guide; }));
    guide->reject();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet() == nullptr; }));
}

// Every dialog shown, with whether the window it belongs to was on the screen at that moment.
class DialogShows : public QObject {
public:
    struct Shown {
        bool parentOnScreen = false;
        bool parentIsTransientParent = false;
    };
    DialogShows() { qApp->installEventFilter(this); }
    ~DialogShows() override { qApp->removeEventFilter(this); }
    QList<Shown> shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->parentWidget())
            return false;
        const QWindow *parent = dialog->parentWidget()->window()->windowHandle();
        const QWindow *own = dialog->windowHandle();
        shown.append({parent && parent->isVisible(), own && own->transientParent() == parent});
        return false;
    }
};

// The first start asks for the guide from the window's own show event. Shown there, the guide
// came before its window was on the screen, and a Wayland compositor, which learns a window's
// parent only when the window is mapped, got it without one and put it behind the window.
TEST(FirstUse, TheGuideIsShownOnlyOnceItsWindowIsOnTheScreen)
{
    test::ShellFixture f;
    DialogShows dialogs;
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_TRUE(test::spinUntil(
        [&] { return window->setupGuideSheet() && window->setupGuideSheet()->isVisible(); }));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].parentOnScreen);
    EXPECT_TRUE(dialogs.shown[0].parentIsTransientParent);

    // Hidden with its window and back with it: again after the window.
    window->hide();
    window->show();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet()->isVisible(); }));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[1].parentOnScreen);
    window->setupGuideSheet()->reject();
}

// The first start asks for the guide while its window is on its way, so the guide waits for the
// next turn. Closed before that turn (the guide is no longer wanted), it never opens: not on
// that turn, nor when the window is hidden and shown again; asked for again, it opens anew. Left
// alone it opens once, and comes back with its window.
TEST(FirstUse, ASheetClosedBeforeItsTurnNeverOpensByItself)
{
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed before its turn" : "left alone");
        test::ShellFixture f;
        DialogShows dialogs;
        f.delegate->showMainWindow();
        MainWindowHost *window = f.delegate->mainWindow();
        const QPointer<QDialog> guide = window->setupGuideSheet();
        ASSERT_TRUE(guide);
        ASSERT_FALSE(guide->isVisible());
        if (closedFirst)
            f.capture.setShowGuide(false);
        QTest::qWait(200);
        EXPECT_EQ(dialogs.shown.size(), closedFirst ? 0 : 1);
        EXPECT_EQ(guide && guide->isVisible(), !closedFirst);

        window->hide();
        window->show();
        QTest::qWait(200);
        EXPECT_EQ(dialogs.shown.size(), closedFirst ? 0 : 2);
        EXPECT_EQ(guide && guide->isVisible(), !closedFirst);
        EXPECT_EQ(f.capture.showGuide(), !closedFirst);

        if (closedFirst) {
            f.capture.setShowGuide(true);
            ASSERT_TRUE(test::spinUntil([&] {
                return window->setupGuideSheet() && window->setupGuideSheet()->isVisible();
            }));
            EXPECT_NE(window->setupGuideSheet(), guide.data());
            EXPECT_EQ(dialogs.shown.size(), 1);
        }
        window->setupGuideSheet()->reject();
    }
}

TEST(FirstUse, ReopenShowsTheClosedWindowWhileATrayIconIsOnScreen)
{
    test::ShellFixture f;
    f.preferences->setBool(QString::fromLatin1(MainWindowPresenter::setupSeenKey), true);
    // An XEmbed tray icon is a top-level widget of its own that bypasses the window manager.
    QWidget trayIcon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayIcon.resize(22, 22);
    trayIcon.show();
    ASSERT_TRUE(trayIcon.isVisible());
    EXPECT_FALSE(f.delegate->hasVisibleWindows());

    f.delegate->handleForwardedArguments({QStringLiteral("reopen")});
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(f.delegate->hasVisibleWindows());

    window->close();
    ASSERT_FALSE(window->isVisible());
    EXPECT_FALSE(f.delegate->hasVisibleWindows());
    f.delegate->handleForwardedArguments({QStringLiteral("reopen")});
    EXPECT_TRUE(window->isVisible());
}

TEST(FirstUse, GuideHidesTheSettingsButtonsWhereThereIsNothingToOpen)
{
    test::ScreensFixture f;
    for (const bool hasSettings : {true, false}) {
        f.screenCapture.systemSettings = hasSettings;
        auto *presenter = new SetupGuidePresenter(
            {f.model.get(), f.pairingOperations.get(), &f.screenCapture, &f.autostart}, [] {});
        SetupGuideView view(*presenter, f.preferences);
        presenter->setParent(&view);
        view.show();
        QCoreApplication::processEvents();
        int shown = 0;
        for (QPushButton *button : view.findChildren<QPushButton *>()) {
            if (button->text() == tr8("查看设置") || button->text() == tr8("系统设置"))
                shown += button->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(shown, hasSettings ? 1 : 0) << hasSettings;
    }
}

// ---- rows and labels ---------------------------------------------------------------------------

TEST(FirstUse, InformationLineKeepsTheTimeWholeAndCutsTheDeviceName)
{
    QFont font;
    font.setPointSizeF(10);
    const QFontMetricsF metrics(font);
    const QString time = QStringLiteral("Today 9:41");
    const QString line = QStringLiteral("Wang's Pixel 8 Pro with a long name · ") + time;
    const qreal timeWidth = metrics.horizontalAdvance(QStringLiteral(" · ") + time);
    struct Case {
        qreal width;
        bool whole;    // the line fits unchanged
        bool timeKept; // the time is the end of what is shown
    };
    const Case cases[] = {
        {metrics.horizontalAdvance(line) + 2, true, true},
        {timeWidth + metrics.horizontalAdvance(QStringLiteral("Wang…")) + 2, false, true},
        {timeWidth / 2, false, false}, // not even the time fits: an ordinary cut
    };
    for (const Case &c : cases) {
        const QString shown = elideKeepingEnd(metrics, line, time.size() + 3, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        EXPECT_EQ(shown == line, c.whole) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(QStringLiteral(" · ") + time), c.timeKept) << shown.toStdString();
    }
}

TEST(FirstUse, ElidedTitleFollowsItsWidth)
{
    ElidedLabel label;
    label.setFullText(QStringLiteral("notes.txt"));
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("n…")) + 1, 20);
    label.show();
    QCoreApplication::processEvents();
    EXPECT_NE(label.text(), QStringLiteral("notes.txt"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("notes.txt"));
    label.resize(label.fontMetrics().horizontalAdvance(QStringLiteral("notes.txt")) + 20, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(FirstUse, EnglishCountsTakeTheSingularForOne)
{
    const QLocale english(QStringLiteral("en"));
    const QLocale chinese(QStringLiteral("zh-Hans"));
    struct Case {
        const char *key;
        const char *count;
        QLocale locale;
        const char *expected;
    };
    const Case cases[] = {
        {"{{0}} 项", "1", english, "1 item"},
        {"{{0}} 项", "2", english, "2 items"},
        {"{{0}} 项", "0", english, "0 items"},
        {"{{0}} 项", "11", english, "11 items"},
        {"{{0}} 项", "1", chinese, "1 项"},
        {"删除所选 {{0}} 项历史", "1", english, "Delete 1 Selected Item"},
        {"已将 {{0}} 项保存到收藏", "3", english, "Saved 3 items to Favourites"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LocalizedText(QString::fromUtf8(c.key), {QString::fromLatin1(c.count)})
                      .resolved(c.locale),
                  QString::fromUtf8(c.expected))
            << c.key << " " << c.count;
    }
    // A plural form's argument is never inserted twice, and an inserted argument is not read
    // as a form.
    EXPECT_EQ(L10n::fillPlaceholders(QStringLiteral("{{0|a|b}}{{1}}"),
                                     {QStringLiteral("1"), QStringLiteral("{{0|x|y}}")}),
              QStringLiteral("a{{0|x|y}}"));
}

TEST(FirstUse, PaletteTextPairsAreReadableInBothAppearances)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const AppVisualTheme theme :
             {AppVisualTheme::crystal, AppVisualTheme::classic, AppVisualTheme::aurora}) {
            const BrandPalette palette(scheme, theme);
            const struct {
                const char *pair;
                QColor text, fill;
            } pairs[] = {
                {"accent on background", palette.accent(), palette.background()},
                {"accent on surface", palette.accent(), palette.surface()},
                {"ink on background", palette.ink(), palette.background()},
                {"ink on surface", palette.ink(), palette.surface()},
                {"on-accent text on accent", palette.onAccent(), palette.accent()},
            };
            for (const auto &p : pairs) {
                EXPECT_GE(test::contrast(p.text, p.fill), 4.5)
                    << p.pair << " theme " << int(theme) << " scheme " << int(scheme);
            }
        }
    }
}

// ---- screens in each language and appearance ---------------------------------------------------

TEST_P(FirstUseScreens, HistoryRowsPreviewAndCopyButtonHoldTheirText)
{
    test::ScreensFixture f;
    f.preferences->setString(SystemAppearance::preferenceKey(),
                             QString::fromLatin1(GetParam().appearance));
    const auto [note, file] =
        test::sampleNoteAndFile(QStringLiteral("notes.txt"), QStringLiteral("1.2 KB"));
    ReceiverModelTestAccess(*f.model).setClips({note, file});
    ReceiverModelTestAccess(*f.model).setSavedIDs({note.id});
    f.selection->setSelectedID(file.id);
    MainWindowHost &window = f.show();
    QCoreApplication::processEvents();

    auto *page = qobject_cast<HistoryPage *>(window.page(QStringLiteral("剪贴板")));
    ASSERT_NE(page, nullptr);
    HistoryListView *list = page->column()->list();
    ASSERT_NE(list, nullptr);
    // Each row is as tall as two title lines and the information line need in its font.
    const QFontMetricsF title(sizedFont(list->font(), 12, QFont::Medium));
    const QFontMetricsF small(sizedFont(list->font(), 10));
    for (int row = 0; row < 2; ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_GE(rect.height(), 2 * title.height() + 5 + small.height() + 18) << row;
    }

    // The preview's title follows the pane: whole once there is room for it.
    // The history page's own preview (the saved-clips page has one too, hidden).
    ClipPreviewWidget *preview = nullptr;
    for (ClipPreviewWidget *candidate : window.findChildren<ClipPreviewWidget *>())
        if (candidate->isVisible())
            preview = candidate;
    ASSERT_NE(preview, nullptr);
    auto *titleLabel = preview->findChild<ElidedLabel *>();
    ASSERT_NE(titleLabel, nullptr);
    EXPECT_EQ(titleLabel->fullText(), QStringLiteral("notes.txt"));
    window.resize(1200, window.height());
    // Layout passes are posted events: wait for the one that gives the pane its width.
    test::spinUntil([&] { return titleLabel->text() == QStringLiteral("notes.txt"); });
    EXPECT_EQ(titleLabel->text(), QStringLiteral("notes.txt"));

    // The copy button names the platform's shortcut and draws in the on-accent colour.
    const QString shortcut = QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    QPushButton *copy = nullptr;
    for (QPushButton *button : preview->findChildren<QPushButton *>())
        if (button->text().endsWith(shortcut))
            copy = button;
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->text().contains(QChar(0x2318)));
    if (QString::fromLatin1(GetParam().appearance) == QLatin1String("dark")) {
        // White on the light accent was unreadable: no white pixel on the button.
        const QImage image = copy->grab().toImage();
        int white = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                white += (c.red() > 235 && c.green() > 235 && c.blue() > 235) ? 1 : 0;
            }
        EXPECT_EQ(white, 0);
    }
    test::spinUntil([&] { return cutTexts(preview).isEmpty(); });
    EXPECT_EQ(cutTexts(preview), QStringList());
    savePng(&window, QStringLiteral("history") + suffix());
    if (QString::fromLatin1(GetParam().appearance) == QLatin1String("dark"))
        savePng(preview, QStringLiteral("preview") + suffix());
}

TEST_P(FirstUseScreens, ConnectionSheetHoldsItsContentInEachState)
{
    test::ScreensFixture f(PairingConfiguration::makeNew(QStringLiteral("Studio"), std::nullopt));
    f.preferences->setString(SystemAppearance::preferenceKey(),
                             QString::fromLatin1(GetParam().appearance));
    f.show();
    f.model->openConnectionSettings();
    QCoreApplication::processEvents();
    QDialog *sheet = f.screens().connectionSheet();
    ASSERT_NE(sheet, nullptr);

    const auto holds = [&](const QString &state) {
        QLayout *layout = sheet->layout();
        ASSERT_NE(layout, nullptr);
        const auto needed = [&] {
            return layout->hasHeightForWidth() ? layout->totalHeightForWidth(sheet->width())
                                               : layout->totalSizeHint().height();
        };
        // The sheet asks for its size in a posted layout pass, and under a window manager the
        // new size reaches the widget only once the manager has applied it: wait for that.
        test::spinUntil([&] {
            return sheet->height() >= needed() &&
                   sheet->width() >= layout->totalMinimumSize().width() &&
                   cutTexts(sheet).isEmpty();
        });
        EXPECT_GE(sheet->height(), needed()) << state.toStdString();
        EXPECT_GE(sheet->width(), layout->totalMinimumSize().width()) << state.toStdString();
        EXPECT_EQ(cutTexts(sheet), QStringList()) << state.toStdString();
        savePng(sheet, QStringLiteral("connection-") + state + suffix());
    };
    QToolButton *advanced = nullptr;
    for (QToolButton *button : sheet->findChildren<QToolButton *>())
        if (button->text() == tr8("自建服务器设置"))
            advanced = button;
    ASSERT_NE(advanced, nullptr);
    QWidget *address = nullptr;
    for (QLineEdit *edit : sheet->findChildren<QLineEdit *>())
        if (edit->echoMode() == QLineEdit::Normal)
            address = edit;
    ASSERT_NE(address, nullptr);
    // A new pairing opens with the self-hosted section open: close it for the plain state.
    if (advanced->isChecked())
        advanced->click();
    ASSERT_FALSE(advanced->isChecked());
    EXPECT_FALSE(address->isVisible());
    holds(QStringLiteral("plain"));

    advanced->click();
    ASSERT_TRUE(advanced->isChecked());
    EXPECT_TRUE(address->isVisible());
    holds(QStringLiteral("self-hosted"));

    f.model->setError(QStringLiteral("中转服务暂不可用（503）。请稍后再试，或在下方改用自建服务器；"
                                     "如果问题持续，请检查网络连接与服务地址。"));
    holds(QStringLiteral("error"));
}

TEST_P(FirstUseScreens, FirstStartShowsTheGuide)
{
    test::ScreensFixture f(std::nullopt, true);
    f.screenCapture.systemSettings = false;
    f.preferences->setString(SystemAppearance::preferenceKey(),
                             QString::fromLatin1(GetParam().appearance));
    f.delegate->showMainWindow();
    MainWindowHost *window = f.delegate->mainWindow();
    ASSERT_TRUE(test::spinUntil([&] { return window->setupGuideSheet() != nullptr; }));
    savePng(window, QStringLiteral("first-start-window") + suffix());
    savePng(window->setupGuideSheet(), QStringLiteral("first-start-guide") + suffix());
    EXPECT_EQ(cutTexts(window->setupGuideSheet()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Looks, FirstUseScreens,
                         ::testing::Values(Look{"en", "light"}, Look{"en", "dark"},
                                           Look{"zh-CN", "light"}, Look{"zh-CN", "dark"}),
                         lookName);

} // namespace
} // namespace wm
