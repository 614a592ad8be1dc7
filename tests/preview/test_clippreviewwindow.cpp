// The preview window's rules (paging, keys, clicks, busy, markup, dismissal), its placement, and
// offscreen renders of its pages (PNG files under test-output/preview), light and dark.
#include "core/localizedtext.h"
#include "preview/clippreviewplacement.h"
#include "preview/clippreviewwindowmodel.h"
#include "preview/ui/clippreviewpageview.h"
#include "preview/ui/clippreviewwindow.h"
#include "previewfiles.h"
#include "support/renderpng.h"
#include "support/testhelpers.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

using Key = ClipPreviewWindowModel::Key;
using Target = ClipPreviewWindowModel::ClickTarget;

// Builds a model over `files` made-up paths and counts what it reports back. The lambdas capture
// `this`, so each fixture is used in place as a local and never copied or moved while the model
// can still call them.
struct ModelFixture {
    explicit ModelFixture(int files, bool editable = false)
    {
        ClipPreviewWindowModel::Parameters p;
        for (int i = 0; i < files; ++i)
            p.paths << QStringLiteral("/files/%1.png").arg(i);
        // The tests expect `released` to rise only once the last reference to this owner is gone,
        // whether that reference is the model's or one handed out through editImage.
        p.fileOwner = std::make_shared<ClipPreviewFileOwner>([this] { ++released; });
        // Keeping the owner in heldOwner is how a test holds the files past dismissal, as markup
        // would.
        p.editImage = [this](const QString &path, ClipPreviewFileOwnerRef owner) {
            edited << path;
            heldOwner = std::move(owner);
        };
        p.onDismiss = [this] { ++dismissals; };
        // The answer is the same for every path, so whether markup is shown depends only on
        // `editable`.
        p.canEdit = [editable](const QString &) { return editable; };
        model = std::make_unique<ClipPreviewWindowModel>(std::move(p));
    }
    std::unique_ptr<ClipPreviewWindowModel> model;
    int released = 0;
    int dismissals = 0;
    QStringList edited;
    ClipPreviewFileOwnerRef heldOwner;
};

TEST(ClipPreviewWindowModelTest, PagingStopsAtBothEnds)
{
    ModelFixture f(3);
    EXPECT_EQ(f.model->positionText(), QStringLiteral("1 / 3"));
    EXPECT_TRUE(f.model->navigationShown());
    EXPECT_FALSE(f.model->previousEnabled());
    EXPECT_TRUE(f.model->handleKey({Key::left})); // consumed at the start,
    EXPECT_EQ(f.model->currentIndex(), 0);        // and nothing moves
    // Down pages forward like Right: 0 → 1, then Right takes 1 → 2.
    EXPECT_TRUE(f.model->handleKey({Key::down}));
    EXPECT_TRUE(f.model->handleKey({Key::right}));
    EXPECT_EQ(f.model->positionText(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(f.model->nextEnabled());
    EXPECT_TRUE(f.model->handleKey({Key::right}));
    EXPECT_EQ(f.model->currentIndex(), 2);
    // Up pages back like Left: 2 → 1, whose file is /files/1.png.
    EXPECT_TRUE(f.model->handleKey({Key::up}));
    EXPECT_EQ(f.model->fileName(), QStringLiteral("1.png"));
    // Indexes outside 0..2 are ignored, so the model stays on index 1.
    f.model->showItem(7);
    f.model->showItem(-1);
    EXPECT_EQ(f.model->currentIndex(), 1);
}

TEST(ClipPreviewWindowModelTest, KeysThatPassThrough)
{
    // The braced fields after the key are read here as the case names give them: a modifier held,
    // focus in a text view, a menu open.
    struct Case {
        const char *name;
        int files;
        ClipPreviewWindowModel::KeyPress press;
        bool busy;
        bool consumed;
        bool dismissed;
    };
    const Case cases[] = {
        {"esc", 2, {Key::escape}, false, true, true},
        {"esc in a text view", 2, {Key::escape, false, true}, false, true, true},
        {"space", 2, {Key::space}, false, true, true},
        {"space in a text view", 2, {Key::space, false, true}, false, false, false},
        {"arrow in a text view", 2, {Key::right, false, true}, false, false, false},
        {"arrow with one file", 1, {Key::right}, false, false, false},
        {"arrow while busy", 2, {Key::right}, true, false, false},
        {"ctrl+esc", 2, {Key::escape, true}, false, false, false},
        {"shift+right", 2, {Key::right, true}, false, false, false},
        {"menu open", 2, {Key::escape, false, false, true}, false, false, false},
        {"other key", 2, {Key::other}, false, false, false},
    };
    // Each case gets a fresh fixture so that no dismissal carries over. The index stays 0 in every
    // case: either the key does not page, or paging is blocked by a text view, a single file,
    // busy, a modifier or an open menu.
    for (const Case &c : cases) {
        ModelFixture f(c.files);
        f.model->setBusy(c.busy);
        EXPECT_EQ(f.model->handleKey(c.press), c.consumed) << c.name;
        EXPECT_EQ(f.model->isDismissed(), c.dismissed) << c.name;
        EXPECT_EQ(f.model->currentIndex(), 0) << c.name;
    }
}

TEST(ClipPreviewWindowModelTest, ClicksIntoTheApplicationDismissOnce)
{
    const std::pair<Target, bool> cases[] = {
        {Target::preview, false},   {Target::dialog, false},          {Target::other, false},
        {Target::mainWindow, true}, {Target::applicationPanel, true},
    };
    // Each target is clicked twice and then dismissed by hand. A count of 1 for both callbacks
    // shows that repeated dismissals call onDismiss and release the files once. Without an edit,
    // no reference outlives the model's, so release follows the dismissal.
    for (const auto &[target, dismisses] : cases) {
        ModelFixture f(2);
        f.model->handleClick(target);
        f.model->handleClick(target);
        EXPECT_EQ(f.model->isDismissed(), dismisses) << int(target);
        f.model->dismiss();
        EXPECT_EQ(f.dismissals, 1) << int(target);
        EXPECT_EQ(f.released, 1) << int(target);
    }
    ModelFixture kept(2);
    kept.model->handleClick(Target::dialog);
    EXPECT_FALSE(kept.model->isDismissed());
}

TEST(ClipPreviewWindowModelTest, BusyDisablesActionsAndPaging)
{
    ModelFixture f(3, true);
    // Index 1 of 3 puts both neighbours in reach, so the later enabled checks depend only on busy.
    f.model->next();
    // The spy is created after next(), so it counts only the busy changes.
    QSignalSpy changed(f.model.get(), &ClipPreviewWindowModel::changed);
    f.model->setBusy(true);
    f.model->setBusy(true); // already busy: announced once
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(f.model->actionsEnabled());
    EXPECT_FALSE(f.model->previousEnabled());
    EXPECT_FALSE(f.model->nextEnabled());
    // While busy, editCurrent hands nothing to editImage.
    f.model->editCurrent();
    EXPECT_TRUE(f.edited.isEmpty());
    f.model->setBusy(false);
    EXPECT_TRUE(f.model->previousEnabled());
    EXPECT_TRUE(f.model->nextEnabled());
}

TEST(ClipPreviewWindowModelTest, MarkupGetsTheOwnerAndTheFilesWaitForIt)
{
    // With canEdit false, markup is hidden and editCurrent does nothing at all, not even dismiss.
    ModelFixture none(1, false);
    EXPECT_FALSE(none.model->markupShown());
    none.model->editCurrent();
    EXPECT_FALSE(none.model->isDismissed());

    ModelFixture f(2, true);
    EXPECT_TRUE(f.model->markupShown());
    f.model->next();
    f.model->editCurrent();
    EXPECT_EQ(f.edited, QStringList{QStringLiteral("/files/1.png")});
    EXPECT_TRUE(f.model->isDismissed());
    EXPECT_EQ(f.dismissals, 1);
    // Release waits because heldOwner still references the owner. Dropping it at the next step
    // triggers the single release.
    EXPECT_EQ(f.released, 0) << "the markup still holds the files";
    f.heldOwner.reset();
    EXPECT_EQ(f.released, 1);
}

TEST(ClipPreviewPlacementTest, CentredOnTheParentAndKeptInside)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        QRect area;
        std::optional<QRect> parent;
        QRect expected;
    };
    // The frame is 820×680, kept 20 px inside the area. With no parent it is centred on the
    // screen: x = (1600−820)/2 = 390, y = (1000−680)/2 = 160. A parent centred at (300,250) gives
    // (−110,−90), which is clamped to (20,20). A parent centred at (1400,800) gives (990,460),
    // which is clamped to (1600−20−820, 1000−20−680) = (760,300). On an 800×600 area the frame
    // shrinks to the inset area, 760×560.
    const Case cases[] = {
        {screen, std::nullopt, QRect(390, 160, 820, 680)},
        {screen, QRect(100, 100, 400, 300), QRect(20, 20, 820, 680)},    // pushed inside
        {screen, QRect(1200, 600, 400, 400), QRect(760, 300, 820, 680)}, // pushed inside
        {screen, QRect(400, 200, 800, 600), QRect(390, 160, 820, 680)},
        {QRect(0, 0, 800, 600), std::nullopt, QRect(20, 20, 760, 560)}, // whole inset area
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipPreviewPlacement::frame(c.area, c.parent), c.expected);
}

// True when something darker than light grey is drawn (a rendered page's text).
bool hasInk(const QImage &image)
{
    // Only every second pixel in each direction is sampled, and the scan stops at the first dark
    // one.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 96)
                return true;
    return false;
}

// ---- the window itself ----------------------------------------------------------------------

class ClipPreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins the UI language so localized strings are the same on every machine. TearDown clears
        // the override for later tests.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        dir = test::makeTempDir();
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString samplePicture()
    {
        // A gradient with a filled disc, so the rendered page has visible content.
        QImage image(1200, 800, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 800);
        sky.setColorAt(0, QColor(255, 176, 96));
        sky.setColorAt(1, QColor(92, 60, 160));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(255, 236, 150));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(600, 520), 140, 140);
        painter.end();
        const QString path = dir->filePath(QStringLiteral("sunset.png"));
        image.save(path);
        return path;
    }
    QString sampleText()
    {
        const QString path = dir->filePath(QStringLiteral("Wrenmantle-1.txt"));
        // Chinese UTF-8 text, so the text page is rendered with CJK glyphs.
        test::writeBytes(path, QStringLiteral("会议纪要：周五前提交初稿\n\n1. 整理本周反馈\n"
                                              "2. 更新设计稿\n3. 预约评审时间\n")
                                   .toUtf8());
        return path;
    }
    QString samplePdf()
    {
        const QString path = dir->filePath(QStringLiteral("报价单.pdf"));
        QPdfWriter writer(path);
        writer.setTitle(QStringLiteral("Quote"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        // Centred text plus a dark bar give hasInk something to find once the page is rendered.
        painter.drawText(QRect(0, 0, writer.width(), 1200), Qt::AlignCenter,
                         QStringLiteral("Quote No. 42"));
        painter.fillRect(QRect(400, 1600, writer.width() - 800, 40), Qt::darkBlue);
        painter.end();
        return path;
    }
    QString sampleFallback()
    {
        const QString path = dir->filePath(QStringLiteral("holiday.heic"));
        // A .heic of 2,400,000 written bytes; the tests expect it to land on the fallback page.
        test::writeSized(path, 2'400'000);
        return path;
    }

    // The window is created without a parent. Callers track it through QPointer and wait for it to
    // become null after dismissal, so it is expected to delete itself. `dismissals` is optional,
    // and when given it must outlive the window.
    ClipPreviewWindow *open(QList<QString> paths, ColorScheme scheme, int *dismissals = nullptr)
    {
        ClipPreviewWindowModel::Parameters p;
        p.paths = std::move(paths);
        // Edits are accepted and dropped. Nothing holds the owner, so the files go with the
        // dismissal.
        p.editImage = [](const QString &, ClipPreviewFileOwnerRef) {};
        p.onDismiss = [dismissals] {
            if (dismissals)
                ++*dismissals;
        };
        auto *window = new ClipPreviewWindow(std::move(p), scheme);
        window->present();
        return window;
    }

    std::unique_ptr<QTemporaryDir> dir;
};

TEST_F(ClipPreviewWindowTest, PagesRenderLightAndDark)
{
    const QList<QString> files = {samplePicture(), sampleText(), samplePdf(), sampleFallback()};
    const ClipPreviewPage::Kind kinds[] = {ClipPreviewPage::Kind::image,
                                           ClipPreviewPage::Kind::text, ClipPreviewPage::Kind::pdf,
                                           ClipPreviewPage::Kind::fallback};
    const char *names[] = {"image", "text", "pdf", "fallback"};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // QPointer turns null when the window deletes itself, which is what the end of each scheme
        // waits for.
        QPointer<ClipPreviewWindow> window = open(files, scheme);
        for (int i = 0; i < files.size(); ++i) {
            window->model().showItem(i);
            ASSERT_TRUE(test::spinUntil([&] { return window->page().isLoaded(); }));
            EXPECT_EQ(window->page().kind(), kinds[i]) << names[i];
            // The window is titled, like its label, with the name of the file it shows.
            EXPECT_EQ(window->windowTitle(), QFileInfo(files[i]).fileName()) << names[i];
            if (kinds[i] == ClipPreviewPage::Kind::pdf) {
                // Pages are rendered in the background: wait for the first to appear.
                QWidget *pages = window->page().pdfView()->viewport();
                EXPECT_TRUE(test::spinUntil([&] { return hasInk(pages->grab().toImage()); }));
            }
            // Lets pending layout and paint events run before the grab.
            QApplication::processEvents();
            const QImage shot = window->grab().toImage();
            EXPECT_TRUE(test::hasContent(shot));
            const QString name = QStringLiteral("preview-%1-%2.png")
                                     .arg(QString::fromLatin1(names[i]),
                                          scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                                      : QStringLiteral("light"));
            EXPECT_TRUE(shot.save(test::renderOutputPath(QStringLiteral("preview"), name)));
        }
        // The window is deleted before the next scheme opens its own, so only one preview exists
        // at a time.
        window->model().dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    }
}

// An exported text of 3,000 lines is shown whole, down to its last line, under its own name.
TEST_F(ClipPreviewWindowTest, ThousandsOfLinesAreShownWhole)
{
    QByteArray text;
    for (int i = 1; i <= 3000; ++i)
        text += QByteArray("Line ") + QByteArray::number(i) + ": a line of an exported text.\n";
    const QString path = dir->filePath(QStringLiteral("Wrenmantle-1.txt"));
    test::writeBytes(path, text);
    QPointer<ClipPreviewWindow> window = open({path}, ColorScheme::light);
    ASSERT_TRUE(test::spinUntil([&] { return window->page().isLoaded(); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Wrenmantle-1.txt"));
    // Comparing the exact bytes proves no line was cut, the last one with its newline included.
    EXPECT_EQ(window->page().textView()->toPlainText().toUtf8(), text);
    window->model().dismiss();
}

TEST_F(ClipPreviewWindowTest, HugePictureGetsTheFallbackPage)
{
    const QString huge = dir->filePath(QStringLiteral("huge.png"));
    // The PNG declares 30000 × 30000 pixels, which the window is expected to refuse to decode.
    test::writeBytes(huge, test::pngClaiming(30000, 30000));
    QPointer<ClipPreviewWindow> window = open({huge}, ColorScheme::light);
    ASSERT_TRUE(test::spinUntil([&] { return window->page().isLoaded(); }));
    EXPECT_EQ(window->page().kind(), ClipPreviewPage::Kind::fallback);
    window->model().dismiss();
}

TEST_F(ClipPreviewWindowTest, KeysReachTheTextViewAndEscCloses)
{
    int dismissals = 0;
    QPointer<ClipPreviewWindow> window =
        open({sampleText(), samplePicture()}, ColorScheme::light, &dismissals);
    ASSERT_TRUE(test::spinUntil([&] { return window->page().isLoaded(); }));
    QPlainTextEdit *text = window->page().textView();
    text->setFocus();
    QApplication::setActiveWindow(window);
    // Activation and focus arrive asynchronously, so the keys are sent only once the text view
    // holds focus.
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == text; }));

    // With the text focused, Space and Right belong to it; Esc still closes.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Sent straight to the text view. Neither key may page or dismiss, so the index stays 0.
    QApplication::sendEvent(text, &space);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(text, &right);
    EXPECT_FALSE(window->model().isDismissed());
    EXPECT_EQ(window->model().currentIndex(), 0);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(text, &escape);
    EXPECT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    EXPECT_EQ(dismissals, 1);
}

// A screen reader names every control it can reach, the shown text among them.
TEST_F(ClipPreviewWindowTest, EveryControlIsNamed)
{
    QPointer<ClipPreviewWindow> window = open({sampleText()}, ColorScheme::light);
    ASSERT_TRUE(test::spinUntil([&] { return window->page().isLoaded(); }));
    int named = 0;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Hidden widgets and those that take no focus are skipped. The `named` count proves at
        // least one control was checked.
        if (!widget->isVisibleTo(window) || widget->focusPolicy() == Qt::NoFocus)
            continue;
        const QString name =
            QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << widget->metaObject()->className();
        ++named;
    }
    EXPECT_GT(named, 0);
    window->model().dismiss();
}

// Closed by the window manager or by the application quitting, the window goes as by Esc and
// holds up nothing: a window refusing to close would keep Quit (and SIGTERM) from ending the
// program.
TEST_F(ClipPreviewWindowTest, ClosingItDismissesItAndLetsTheApplicationQuit)
{
    int dismissals = 0;
    QPointer<ClipPreviewWindow> window = open({sampleText()}, ColorScheme::light, &dismissals);
    ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
    // close() reports the close as accepted, and dismissal happens before it returns.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(test::spinUntil([&] { return window.isNull(); }));

    window = open({sampleText()}, ColorScheme::light, &dismissals);
    ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
    // Quit is posted first. exit(3) after five seconds is a guard, so exec returning 0 shows that
    // quitting was not held up by the window.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The second count shows that quitting dismissed the window as Esc would.
    EXPECT_EQ(dismissals, 2);
    // The loop may end before the deferred deletion runs. If the window is already gone, data() is
    // null and the delete does nothing.
    delete window.data();
}

TEST_F(ClipPreviewWindowTest, ClicksIntoAMainWindowDismissDialogsDoNot)
{
    int dismissals = 0;
    QWidget main;
    main.resize(400, 300);
    main.show();
    // A tool window with this object name; the test expects a click into it to dismiss the
    // preview.
    QWidget panel(nullptr, Qt::Tool);
    panel.setObjectName(QStringLiteral("WrenmantleHistoryPanel"));
    QDialog dialog;
    QPointer<ClipPreviewWindow> window = open({sampleText()}, ColorScheme::light, &dismissals);

    // Presses are sent directly to the widget, so the targets need not be shown. The dialog and
    // the panel never are.
    auto press = [](QWidget *target) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    press(&dialog);
    // A click on a control inside the preview itself must not dismiss it.
    press(window->shareButton());
    EXPECT_FALSE(window->model().isDismissed());
    press(&panel);
    EXPECT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    EXPECT_EQ(dismissals, 1);

    window = open({sampleText()}, ColorScheme::light, &dismissals);
    press(&main);
    EXPECT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    EXPECT_EQ(dismissals, 2);
}

} // namespace
} // namespace wm
