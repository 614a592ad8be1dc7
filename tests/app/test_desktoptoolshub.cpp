// The desktop tools hub over a real receiver model and permission controller with a stub
// capture program (a shell script told what to do through a file): the capture program's
// arguments and private folder, one capture at a time, every way a run can end, the time limit,
// held-back captures, editors, panels and the application in front (offscreen); captures through
// the desktop's screenshot portal against wrenmantle-fake-portal (test session only).
#include "../receiver/receivertesthelpers.h"
#include "app/desktoptoolshub.h"
#include "core/localizedtext.h"
#include "desktop/panels/desktoppanel.h"
#include "desktop/panels/quickshelfpanel.h"
#include "history/fakehistoryservices.h"
#include "platform/preferences.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "screenshots/screencapturepermissioncontroller.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/ui/screenshoteditorwindow.h"
#include "support/fakefrontmostapptracker.h"
#include "support/fakeportalprocess.h"
#include "support/pixmapcacheusage.h"
#include "support/tabstops.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wm::test {
namespace {

const char *const stubScript = R"SH(#!/bin/sh
# Stub capture program: records its arguments and folder, then does what "behaviour" says.
stub="@STUB@"
echo run >> "$stub/runs"
: > "$stub/args"
for a in "$@"; do printf '%s\n' "$a" >> "$stub/args"; done
for last in "$@"; do :; done
folder=$(dirname "$last")
stat -c %a "$folder" > "$stub/mode"
printf '%s\n' "$folder" > "$stub/folder"
case "$(cat "$stub/behaviour")" in
  cancel) printf '  User Canceled\n' >&2; exit 1 ;;
  noisycancel)
    printf 'QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to /tmp/runtime-wren\n' >&2
    printf 'qt.qpa.xcb: could not connect to display\nuser canceled\n' >&2; exit 1 ;;
  silentcancel) exit 1 ;;
  fail) printf 'the tool broke\n' >&2; exit 3 ;;
  nofile) exit 0 ;;
  image) cp "$stub/picture.png" "$last"; exit 0 ;;
  garbage) echo 'no picture here' > "$last"; exit 0 ;;
  hang) exec sleep 100000 ;;
esac
exit 9
)SH";

class DesktopToolsHubTest : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        model = makeModel(std::nullopt);
        selection = std::make_unique<HistorySelection>(*model);
        commands = std::make_unique<FakeHistoryCommands>(*model);
        stub = dir->filePath(QStringLiteral("stub"));
        captures = dir->filePath(QStringLiteral("captures"));
        QDir().mkpath(stub);
        QDir().mkpath(captures);
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(QDir(stub).filePath(QStringLiteral("picture.png")));
        program = QDir(stub).filePath(QStringLiteral("capture.sh"));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QString::fromUtf8(stubScript).replace(QStringLiteral("@STUB@"), stub).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setBehaviour("cancel");
        panelPreferences =
            std::make_shared<Preferences>(dir->filePath(QStringLiteral("panels.conf")));
        permission = std::make_unique<ScreenCapturePermissionController>(
            panelPreferences, [] { return QDateTime::currentDateTimeUtc(); },
            [this] { return granted; }, [this] { return granted; });
        frontmost = std::make_shared<FakeFrontmostAppTracker>();
        frontmost->front = FrontmostApp{42, otherPid};
        makeHub();
    }
    void TearDown() override
    {
        hub.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    void makeHub(int limitMs = DesktopToolsHub::captureTimeLimitMs, bool portal = false)
    {
        hub.reset();
        DesktopToolsHub::Neighbours n;
        n.model = model.get();
        n.selection = selection.get();
        n.commands = commands.get();
        n.preview = &preview;
        n.permission = permission.get();
        n.preferences = panelPreferences;
        n.frontmost = frontmost;
        n.captureProgram = program;
        n.captureParent = captures;
        n.captureTimeLimitMs = limitMs;
        n.capturePortal = portal;
        n.flushNote = [this] { ++flushes; };
        n.makeShelfContent = shelfContent;
        hub = std::make_unique<DesktopToolsHub>(std::move(n));
        hub->configure([this] { ++mainOpened; });
    }

    void setBehaviour(const char *behaviour)
    {
        QFile file(QDir(stub).filePath(QStringLiteral("behaviour")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(behaviour);
    }
    QString stubFile(const char *name) const
    {
        QFile file(QDir(stub).filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }
    int runs() const { return int(stubFile("runs").split(u'\n', Qt::SkipEmptyParts).size()); }
    QStringList captureFolders() const
    {
        return QDir(captures).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Runs one capture to its end and returns how it ended.
    ScreenshotCompletion captureAndWait(DesktopAction action)
    {
        QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
        hub->capture(action);
        EXPECT_TRUE(spinUntil([&] { return ended.count() > 0; }, 60'000));
        return ended.isEmpty() ? ScreenshotCompletion::failed
                               : ended.first().first().value<ScreenshotCompletion>();
    }

    // The editor shows the 320 × 200 picture; closing it removes its capture folder.
    void expectPictureThenCloseRemovesFolder(ScreenshotEditorWindow *editor, const QString &folder)
    {
        EXPECT_TRUE(spinUntil([&] {
            return editor->model().statusText() == QStringLiteral("320 × 200 px");
        })) << editor->model().statusText().toStdString();
        editor->close();
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(hub->editors().isEmpty());
    }

    // Two editors on the stub's picture, with no folder of their own, in the order opened.
    std::pair<ScreenshotEditorWindow *, ScreenshotEditorWindow *> openTwoEditors()
    {
        const QString picture = QDir(stub).filePath(QStringLiteral("picture.png"));
        hub->openEditor(picture, QString());
        hub->openEditor(picture, QString());
        const QList<ScreenshotEditorWindow *> editors = hub->editors();
        EXPECT_EQ(editors.size(), 2);
        return {editors.value(0), editors.value(1)};
    }

    static constexpr qint64 otherPid = 999'999'999;
    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<HistorySelection> selection;
    std::unique_ptr<FakeHistoryCommands> commands;
    FakeClipPreviewActions preview;
    std::shared_ptr<Preferences> panelPreferences;
    std::unique_ptr<ScreenCapturePermissionController> permission;
    std::shared_ptr<FakeFrontmostAppTracker> frontmost;
    std::unique_ptr<DesktopToolsHub> hub;
    QString stub;
    QString captures;
    QString program;
    bool granted = true;
    int mainOpened = 0;
    int flushes = 0;
    std::function<QWidget *(DesktopToolsHub::ShelfActions, QWidget *)> shelfContent; // none: empty
};

const QString failureSentence =
    QStringLiteral("截图没有生成图片，请重试；也可以在「权限与启动」中检查授权。");
const QString noServiceSentence = QStringLiteral("此桌面没有提供截图服务，无法截图。");

TEST_F(DesktopToolsHubTest, RunsTheProgramWithExactArgumentsInAnOwnerOnlyFolder)
{
    const struct {
        DesktopAction action;
        QStringList leading;
    } cases[] = {
        {DesktopAction::windowCapture, {"-i", "-w", "-o", "-x"}},
        {DesktopAction::regionCapture, {"-i", "-s", "-x"}},
        {DesktopAction::screenCapture, {"-m", "-x"}},
    };
    const QRegularExpression folderName(
        QStringLiteral("^Wrenmantle-Capture-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                       "[0-9A-F]{12}$"));
    setBehaviour("cancel");
    for (const auto &c : cases) {
        SCOPED_TRACE(DesktopActions::rawValue(c.action).toStdString());
        captureAndWait(c.action);
        const QString folder = stubFile("folder");
        EXPECT_EQ(stubFile("args").split(u'\n'),
                  c.leading + QStringList{QDir(folder).filePath(QStringLiteral("Screenshot.png"))});
        EXPECT_EQ(QDir(folder).dirName().contains(folderName), true) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(captures).absoluteFilePath());
        EXPECT_EQ(stubFile("mode"), QStringLiteral("700"));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(DesktopToolsHubTest, TwoQuickRequestsRunOneProcess)
{
    QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
    hub->perform(DesktopAction::regionCapture);
    hub->perform(DesktopAction::regionCapture);
    EXPECT_TRUE(hub->captureRunning());
    ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(hub->captureRunning());
}

TEST_F(DesktopToolsHubTest, ACancelledCaptureLeavesNothingAndGivesTheFocusBack)
{
    // The exit status alone decides: whatever the helper prints besides (Qt's own warnings
    // without XDG_RUNTIME_DIR, for one) leaves a cancel a cancel.
    for (const char *behaviour : {"cancel", "noisycancel", "silentcancel"}) {
        SCOPED_TRACE(behaviour);
        model->setError(QStringLiteral("an older error"));
        frontmost->activated.clear();
        setBehaviour(behaviour);
        EXPECT_EQ(captureAndWait(DesktopAction::regionCapture), ScreenshotCompletion::cancelled);
        EXPECT_TRUE(captureFolders().isEmpty());
        EXPECT_FALSE(model->error().has_value());
        EXPECT_EQ(mainOpened, 0);
        ASSERT_EQ(frontmost->activated.size(), 1);
        EXPECT_EQ(frontmost->activated.first().window, 42u);
    }
}

TEST_F(DesktopToolsHubTest, RunsWithoutAPictureAreReportedAndOpenTheMainWindow)
{
    const struct {
        const char *behaviour;
        DesktopAction action;
    } cases[] = {
        {"nofile", DesktopAction::screenCapture}, // a screen capture is never "cancelled"
        {"fail", DesktopAction::regionCapture},   // exit 3 with text
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        mainOpened = 0;
        frontmost->activated.clear();
        setBehaviour(c.behaviour);
        EXPECT_EQ(captureAndWait(c.action), ScreenshotCompletion::failed);
        EXPECT_EQ(model->error().value_or(QString()), failureSentence);
        EXPECT_EQ(mainOpened, 1);
        EXPECT_TRUE(captureFolders().isEmpty());
        EXPECT_TRUE(frontmost->activated.isEmpty());
    }
}

TEST_F(DesktopToolsHubTest, APictureOpensAnEditorThatRemovesTheFolderWhenClosed)
{
    setBehaviour("image");
    EXPECT_EQ(captureAndWait(DesktopAction::regionCapture), ScreenshotCompletion::image);
    ASSERT_EQ(hub->editors().size(), 1);
    ScreenshotEditorWindow *editor = hub->editors().first();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("编辑截图"));
    EXPECT_EQ(editor->objectName(), QStringLiteral("WrenmantleScreenshotEditor"));
    EXPECT_EQ(editor->size(), QSize(1040, 740));
    EXPECT_EQ(editor->minimumSize(), QSize(760, 540));
    EXPECT_TRUE(editor->isVisible());
    const QString folder = stubFile("folder");
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Screenshot.png"))));
    expectPictureThenCloseRemovesFolder(editor, folder);
}

TEST_F(DesktopToolsHubTest, AFileThatIsNoPictureOpensAnEditorThatSaysSo)
{
    setBehaviour("garbage");
    EXPECT_EQ(captureAndWait(DesktopAction::windowCapture), ScreenshotCompletion::image);
    ASSERT_EQ(hub->editors().size(), 1);
    ScreenshotEditorWindow *editor = hub->editors().first();
    ASSERT_TRUE(spinUntil([&] { return editor->model().openingFailed(); }));
    EXPECT_EQ(editor->model().issue().value_or(QString()), QStringLiteral("无法打开这张截图。"));
    const QString folder = stubFile("folder");
    editor->close();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Through the desktop's screenshot portal (the fake one on the test session's bus) a capture ends
// as one by the capture program does: a picture opens the editor on a copy in a capture folder of
// its own; a cancel and a refusal end quietly, as an Escape does; a portal that fails, or none at
// all, shows a sentence in the main window: a failed portal the one of a failed capture program,
// a missing portal that this desktop has no screenshot service (nothing to grant or retry).
TEST_F(DesktopToolsHubTest, PortalCapturesEndAsTheCaptureProgramsDo)
{
    if (const QString reason = FakePortalProcess::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString picture = QDir(stub).filePath(QStringLiteral("picture.png"));
    FakePortalProcess portal;
    ASSERT_TRUE(portal.start({QStringLiteral("--screenshot"), picture}))
        << portal.errors().toStdString();
    makeHub(DesktopToolsHub::captureTimeLimitMs, true);
    const struct {
        const char *name;
        uint response;
        const char *error; // the D-Bus error the portal answers, if any
        bool portalRunning;
        ScreenshotCompletion completion;
        QString sentence = {}; // shown in the main window
    } cases[] = {
        {"picture", 0, "", true, ScreenshotCompletion::image},
        {"cancel", 1, "", true, ScreenshotCompletion::cancelled},
        {"refusal", 2, "", true, ScreenshotCompletion::cancelled},
        {"failure", 0, "org.freedesktop.portal.Error.Failed", true, ScreenshotCompletion::failed,
         failureSentence},
        {"no portal", 0, "", false, ScreenshotCompletion::failed, noServiceSentence},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portalRunning) {
            FakePortalProcess::control(QStringLiteral("SetScreenshotResponse"), c.response);
            FakePortalProcess::control(QStringLiteral("FailScreenshots"),
                                       QString::fromLatin1(c.error));
        } else {
            portal.stop();
        }
        model->setError(QStringLiteral("an older error"));
        mainOpened = 0;
        frontmost->activated.clear();
        const int asked = int(portal.said().count("Screenshot parent= interactive=true"));

        EXPECT_EQ(captureAndWait(DesktopAction::regionCapture), c.completion);
        EXPECT_FALSE(hub->captureRunning());
        EXPECT_EQ(portal.said().count("Screenshot parent= interactive=true"),
                  asked + (c.portalRunning ? 1 : 0));
        const bool failed = c.completion == ScreenshotCompletion::failed;
        EXPECT_EQ(model->error().value_or(QString()), c.sentence);
        EXPECT_EQ(mainOpened, failed ? 1 : 0);
        // A cancel hands the keyboard back to the application in front, as an Escape does.
        EXPECT_EQ(frontmost->activated.size(),
                  c.completion == ScreenshotCompletion::cancelled ? 1 : 0);
        if (c.completion != ScreenshotCompletion::image) {
            EXPECT_TRUE(hub->editors().isEmpty());
            EXPECT_TRUE(captureFolders().isEmpty());
            continue;
        }
        ASSERT_EQ(hub->editors().size(), 1);
        ScreenshotEditorWindow *editor = hub->editors().first();
        ASSERT_EQ(captureFolders().size(), 1);
        const QString folder = QDir(captures).filePath(captureFolders().first());
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        QFile copy(QDir(folder).filePath(QStringLiteral("Screenshot.png")));
        QFile original(picture);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original.readAll());
        expectPictureThenCloseRemovesFolder(editor, folder);
    }
}

// A desktop whose portal runs without the Screenshot interface offers no screenshot service
// either: the main window says so rather than sending the user to look for a permission.
TEST_F(DesktopToolsHubTest, APortalWithoutScreenshotsSaysTheDesktopOffersNone)
{
    if (const QString reason = FakePortalProcess::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    FakePortalProcess portal;
    ASSERT_TRUE(portal.start({QStringLiteral("--no-screenshot")})) << portal.errors().toStdString();
    makeHub(DesktopToolsHub::captureTimeLimitMs, true);
    EXPECT_EQ(captureAndWait(DesktopAction::screenCapture), ScreenshotCompletion::failed);
    EXPECT_EQ(model->error().value_or(QString()), noServiceSentence);
    EXPECT_EQ(mainOpened, 1);
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_TRUE(hub->editors().isEmpty());
}

TEST_F(DesktopToolsHubTest, WithoutPermissionTheCaptureIsHeldBackAndResumedOnceGranted)
{
    granted = false;
    hub->perform(DesktopAction::windowCapture);
    EXPECT_FALSE(hub->captureRunning());
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_EQ(permission->pendingAction(), DesktopAction::windowCapture);
    EXPECT_EQ(mainOpened, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs(), 0);

    granted = true;
    QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
    permission->resumePendingCapture(); // through the hub, a moment later
    EXPECT_FALSE(hub->captureRunning());
    ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
    EXPECT_EQ(runs(), 1);
    EXPECT_FALSE(permission->pendingAction().has_value());
}

TEST_F(DesktopToolsHubTest, AProgramThatNeverEndsIsStoppedAndLaterCapturesStillRun)
{
    makeHub(1500);
    setBehaviour("hang");
    EXPECT_EQ(captureAndWait(DesktopAction::regionCapture), ScreenshotCompletion::failed);
    EXPECT_EQ(model->error().value_or(QString()), failureSentence);
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_FALSE(hub->captureRunning());
    setBehaviour("cancel");
    EXPECT_EQ(captureAndWait(DesktopAction::regionCapture), ScreenshotCompletion::cancelled);
    EXPECT_EQ(runs(), 2);
}

TEST_F(DesktopToolsHubTest, AMissingProgramIsReportedWithNothingLeft)
{
    program = QDir(stub).filePath(QStringLiteral("missing"));
    makeHub();
    EXPECT_EQ(captureAndWait(DesktopAction::screenCapture), ScreenshotCompletion::failed);
    EXPECT_TRUE(model->error().has_value());
    EXPECT_EQ(mainOpened, 1);
    EXPECT_TRUE(captureFolders().isEmpty());
    EXPECT_FALSE(hub->captureRunning());
}

// The order in which top-level windows are shown.
class ShowOrder : public QObject {
public:
    ShowOrder() { qApp->installEventFilter(this); }
    ~ShowOrder() override { qApp->removeEventFilter(this); }
    QList<QWidget *> shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow())
            shown.append(widget);
        return false;
    }
};

// A capture hides our windows so that they are not in the picture. However it ends, every one
// of them comes back where it stood, shown from the bottom of the stack up, and goes back to its
// place among the other applications' windows: everything from our lowest window upwards is put
// back on top in its order (other applications' windows closed meanwhile left out, those below
// ours untouched), before the keyboard is handed on. A sheet that was closed or finished
// meanwhile stays closed, and an editor opened for the picture ends in front with the keyboard.
TEST_F(DesktopToolsHubTest, EveryEndingBringsBackTheWindowsItHidWhereTheyStood)
{
    const struct {
        const char *behaviour;
        bool grantedAtTheEnd;
        ScreenshotCompletion completion;
    } cases[] = {
        {"cancel", true, ScreenshotCompletion::cancelled},
        {"fail", true, ScreenshotCompletion::failed},
        {"nofile", false, ScreenshotCompletion::accessRequired},
        {"image", true, ScreenshotCompletion::image},
    };
    QWidget mainWindow;
    mainWindow.setGeometry(40, 50, 400, 300);
    QDialog sheet(&mainWindow);
    sheet.setGeometry(120, 140, 200, 120);
    QWidget other;
    other.setGeometry(600, 80, 300, 200);
    for (QWidget *window : {&mainWindow, static_cast<QWidget *>(&sheet), &other})
        window->show();
    const QList<QWidget *> bottomToTop = {&other, &mainWindow, &sheet};
    const quint32 id[] = {quint32(other.winId()), quint32(mainWindow.winId()),
                          quint32(sheet.winId())};
    // Other applications' windows: one below ours, one between two of ours, one above the main
    // window and under its sheet, and one on top that closes during the capture.
    const quint32 below = 9001, between = 9002, above = 9003, closes = 9004;
    const QList<quint32> stacking = {below, id[0], between, id[1], above, id[2], closes};
    const QPoint places[] = {mainWindow.pos(), sheet.pos(), other.pos()};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        frontmost->stacking = stacking;
        frontmost->requests.clear();
        frontmost->raised.clear();
        mainOpened = 0;
        QDialog finished(&mainWindow), closed(&mainWindow);
        finished.show();
        closed.show();
        setBehaviour(c.behaviour);
        QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
        hub->capture(DesktopAction::regionCapture);
        granted = c.grantedAtTheEnd;
        for (QWidget *window : bottomToTop)
            EXPECT_FALSE(window->isVisible());
        // While they are hidden the window manager leaves ours out, and one of the others goes.
        frontmost->stacking = {below, between, above};
        finished.reject();
        closed.close();
        ShowOrder order;
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
        granted = true;
        EXPECT_EQ(ended.first().first().value<ScreenshotCompletion>(), c.completion);

        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_TRUE(other.isVisible());
        EXPECT_EQ(mainWindow.pos(), places[0]);
        EXPECT_EQ(sheet.pos(), places[1]);
        EXPECT_EQ(other.pos(), places[2]);
        EXPECT_FALSE(finished.isVisible());
        EXPECT_FALSE(closed.isVisible());
        QList<QWidget *> ours;
        for (QWidget *window : order.shown)
            if (bottomToTop.contains(window))
                ours.append(window);
        EXPECT_EQ(ours, bottomToTop);
        // The restack comes first; only a cancel hands the keyboard to the application in front.
        QStringList expected = {QStringLiteral("raise %1 %2 %3 %4 %5")
                                    .arg(id[0])
                                    .arg(between)
                                    .arg(id[1])
                                    .arg(above)
                                    .arg(id[2])};
        if (c.completion == ScreenshotCompletion::cancelled)
            expected << QStringLiteral("activate 42");
        EXPECT_EQ(frontmost->requests.join(u'|').toStdString(), expected.join(u'|').toStdString());
        EXPECT_EQ(mainOpened, c.completion == ScreenshotCompletion::failed ||
                                      c.completion == ScreenshotCompletion::accessRequired
                                  ? 1
                                  : 0);
        if (c.completion == ScreenshotCompletion::image) {
            ASSERT_EQ(hub->editors().size(), 1);
            ScreenshotEditorWindow *editor = hub->editors().first();
            EXPECT_EQ(order.shown.last(), editor);
            EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == editor; }));
            editor->close();
        }
    }
}

// A cancel hands the keyboard back: to the application remembered in front, as closing a panel
// does (also when our window was in front and an earlier application is still remembered), unless
// that application's window is minimised, which activating would restore; with none, to our
// window that had it.
TEST_F(DesktopToolsHubTest, ACancelGivesTheKeyboardBackToWhoHadIt)
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 50, 400, 300);
    mainWindow.show();
    QWidget elsewhere;
    elsewhere.setGeometry(600, 80, 300, 200);
    elsewhere.show();
    const quint32 mainId = quint32(mainWindow.winId());
    const qint64 ours = QCoreApplication::applicationPid();
    const struct {
        const char *name;
        std::optional<FrontmostApp> remembered; // by an earlier panel
        FrontmostApp inFront;
        QList<quint32> minimised; // as the window manager tells
        quint32 activated;        // 0: nothing
    } cases[] = {
        {"another application in front", std::nullopt, {42, otherPid}, {}, 42},
        {"our window in front", std::nullopt, {mainId, ours}, {}, mainId},
        {"our window in front, an earlier application remembered",
         FrontmostApp{77, otherPid},
         {mainId, ours},
         {},
         77},
        {"our window in front, an earlier application remembered and minimised since",
         FrontmostApp{77, otherPid},
         {mainId, ours},
         {77},
         mainId},
        {"another application in front, minimised during the capture",
         std::nullopt,
         {42, otherPid},
         {42},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeHub();
        frontmost->iconic.clear();
        if (c.remembered) {
            frontmost->front = c.remembered;
            hub->perform(DesktopAction::shelf);
            hub->hidePanels(false);
        }
        // Through another window: the platform may still count the main window as the one it
        // activated last.
        for (QWidget *window : {&elsewhere, &mainWindow}) {
            window->activateWindow();
            ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == window; }));
        }
        frontmost->front = c.inFront;
        frontmost->stacking = {9001, mainId};
        frontmost->activated.clear();
        setBehaviour("cancel");
        QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
        hub->capture(DesktopAction::regionCapture);
        frontmost->iconic = c.minimised;
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
        EXPECT_EQ(ended.first().first().value<ScreenshotCompletion>(),
                  ScreenshotCompletion::cancelled);
        EXPECT_TRUE(mainWindow.isVisible());
        QList<quint32> activated;
        for (const FrontmostApp &app : std::as_const(frontmost->activated))
            activated.append(app.window);
        EXPECT_EQ(activated, c.activated ? QList<quint32>{c.activated} : QList<quint32>{});
    }
}

TEST_F(DesktopToolsHubTest, SendOpensTheMainWindowEvenAfterASuccessfulSend)
{
    hub->perform(DesktopAction::send);
    EXPECT_TRUE(model->showDeviceSend());
    EXPECT_EQ(mainOpened, 1);
}

TEST_F(DesktopToolsHubTest, EditorsCloseOneByOneAndLeaveAPictureWithoutFolderInPlace)
{
    const auto [first, second] = openTwoEditors();
    ASSERT_TRUE(first && second);
    first->close();
    EXPECT_EQ(hub->editors(), QList<ScreenshotEditorWindow *>{second});
    EXPECT_TRUE(QFileInfo::exists(QDir(stub).filePath(QStringLiteral("picture.png"))));
}

// An editor that closes with the keyboard gives it back to who had it before: after a capture, to
// who had it when the capture started (the application in front, else our window that had it,
// never an application remembered in front at an earlier panel or capture); opened from our
// window, to that window. A window minimised meanwhile, ours or another application's, stays
// minimised and is not given the keyboard (the window manager then chooses); none of our windows
// is raised. An editor closing without the keyboard leaves it where it is.
TEST_F(DesktopToolsHubTest, AnEditorClosingWithTheKeyboardGivesItBackToWhoHadItBefore)
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 50, 400, 300);
    QWidget elsewhere;
    elsewhere.setGeometry(600, 80, 300, 200);
    const quint32 mainId = quint32(mainWindow.winId());
    enum Minimised { never, beforeTheCapture, whileTheEditorIsOpen };
    const struct {
        const char *name;
        bool capture;         // else opened directly, as the clip preview does
        bool ourWindowActive; // else another application is in front
        Minimised minimised;
        bool closingWithTheKeyboard;
        quint32 activated; // 0: nothing
        // An application remembered in front at an earlier panel; another application's window
        // the window manager minimises while the editor is open (0: none).
        std::optional<FrontmostApp> remembered = std::nullopt;
        quint32 otherMinimised = 0;
    } cases[] = {
        {"capture, another application in front, the main window minimised", true, false,
         beforeTheCapture, true, 42},
        {"capture, our window in front", true, true, never, true, mainId},
        {"capture, our window in front, an earlier application remembered", true, true, never, true,
         mainId, FrontmostApp{77, otherPid}},
        {"capture, our window in front, an earlier application remembered and minimised", true,
         true, never, true, mainId, FrontmostApp{77, otherPid}, 77},
        {"capture, another application in front and minimised while the editor is open", true,
         false, never, true, 0, FrontmostApp{77, otherPid}, 42},
        {"capture, our window in front and minimised while the editor is open", true, true,
         whileTheEditorIsOpen, true, 0},
        {"capture, the editor closing without the keyboard", true, false, never, false, 0},
        {"opened from our window", false, true, never, true, mainId},
        {"opened from our window, minimised while the editor is open", false, true,
         whileTheEditorIsOpen, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeHub(); // nothing remembered in front from an earlier case
        frontmost->iconic.clear();
        if (c.remembered) {
            frontmost->front = c.remembered;
            hub->perform(DesktopAction::shelf);
            hub->hidePanels(false);
        }
        mainWindow.showNormal();
        elsewhere.show();
        // Through another window: the platform may still count the main window as the one it
        // activated last. With another application in front, which window Qt counts as active
        // does not matter: that application is remembered.
        for (QWidget *window : {&elsewhere, &mainWindow}) {
            window->activateWindow();
            ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == window; }));
        }
        if (c.minimised == beforeTheCapture)
            mainWindow.showMinimized();
        frontmost->front = c.ourWindowActive
                               ? FrontmostApp{mainId, QCoreApplication::applicationPid()}
                               : FrontmostApp{42, otherPid};
        frontmost->stacking = {9001, mainId};
        if (c.capture) {
            setBehaviour("image");
            ASSERT_EQ(captureAndWait(DesktopAction::regionCapture), ScreenshotCompletion::image);
        } else {
            hub->openEditor(QDir(stub).filePath(QStringLiteral("picture.png")), QString());
        }
        ASSERT_EQ(hub->editors().size(), 1);
        ScreenshotEditorWindow *editor = hub->editors().first();
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == editor; }));
        if (c.minimised == whileTheEditorIsOpen)
            mainWindow.showMinimized();
        if (c.otherMinimised)
            frontmost->iconic = {c.otherMinimised};
        if (!c.closingWithTheKeyboard) {
            mainWindow.activateWindow();
            ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &mainWindow; }));
        }
        frontmost->requests.clear();
        editor->close();
        EXPECT_EQ(frontmost->requests.join(u'|').toStdString(),
                  c.activated ? QStringLiteral("activate %1").arg(c.activated).toStdString()
                              : std::string());
        EXPECT_TRUE(hub->editors().isEmpty());
        EXPECT_EQ(mainWindow.isMinimized(), c.minimised != never);
    }
}

// A window of ours on another desktop is not in the picture: a capture leaves it alone, neither
// hidden nor shown again (which would bring it to the desktop shown) nor raised.
TEST_F(DesktopToolsHubTest, ACaptureLeavesOurWindowOnAnotherDesktopAlone)
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 50, 400, 300);
    mainWindow.show();
    const quint32 mainId = quint32(mainWindow.winId());
    frontmost->elsewhere = {mainId};
    frontmost->stacking = {mainId, 9001};
    const struct {
        const char *behaviour;
        const char *requests; // the cancel hands the keyboard back; nothing is raised
    } cases[] = {{"cancel", "activate 42"}, {"image", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.behaviour);
        setBehaviour(c.behaviour);
        frontmost->requests.clear();
        QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
        ShowOrder order;
        hub->capture(DesktopAction::regionCapture);
        EXPECT_TRUE(mainWindow.isVisible());
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
        EXPECT_FALSE(order.shown.contains(&mainWindow));
        EXPECT_EQ(frontmost->requests.join(u'|').toStdString(), c.requests);
        for (ScreenshotEditorWindow *editor : hub->editors())
            editor->close();
    }
}

// A minimised window of ours is not in the picture either: whether Qt knows it is minimised or
// only the window manager does (Qt may not hear of a minimising by the window manager), no ending
// of a capture shows it again, which would restore it, nor gives it the keyboard.
TEST_F(DesktopToolsHubTest, ACaptureLeavesAMinimisedWindowMinimised)
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 50, 400, 300);
    const quint32 mainId = quint32(mainWindow.winId());
    const qint64 ours = QCoreApplication::applicationPid();
    const struct {
        const char *name;
        bool qtKnows; // else only the window manager tells
        const char *behaviour;
        FrontmostApp inFront;
    } cases[] = {
        {"minimised by Qt, cancelled", true, "cancel", {42, otherPid}},
        {"minimised by the window manager, cancelled", false, "cancel", {42, otherPid}},
        {"minimised by the window manager, the editor closed", false, "image", {42, otherPid}},
        {"minimised by the window manager while still counted in front, cancelled",
         false,
         "cancel",
         {mainId, ours}},
        {"minimised by the window manager while still counted in front, the editor closed",
         false,
         "image",
         {mainId, ours}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeHub();
        if (c.qtKnows) {
            mainWindow.showMinimized();
            frontmost->iconic.clear();
        } else {
            mainWindow.showNormal();
            frontmost->iconic = {mainId};
        }
        frontmost->front = c.inFront;
        frontmost->stacking = {mainId, 9001};
        frontmost->requests.clear();
        setBehaviour(c.behaviour);
        QSignalSpy ended(hub.get(), &DesktopToolsHub::captureEnded);
        hub->capture(DesktopAction::regionCapture);
        // Not hidden, so never shown again.
        EXPECT_TRUE(mainWindow.isVisible());
        ASSERT_TRUE(spinUntil([&] { return ended.count() > 0; }));
        EXPECT_TRUE(mainWindow.isVisible());
        for (ScreenshotEditorWindow *editor : hub->editors()) {
            ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == editor; }));
            editor->close();
        }
        EXPECT_EQ(mainWindow.isMinimized(), c.qtKnows);
        EXPECT_FALSE(frontmost->requests.join(u'|').contains(QString::number(mainId)))
            << frontmost->requests.join(u'|').toStdString();
    }
}

TEST_F(DesktopToolsHubTest, PanelsSwapAndGiveTheFocusBackToTheApplicationInFront)
{
    hub->perform(DesktopAction::history);
    ASSERT_TRUE(hub->historyPanel());
    EXPECT_TRUE(hub->historyPanel()->isVisible());
    EXPECT_EQ(hub->historyPanel()->objectName(), QStringLiteral("WrenmantleHistoryPanel"));
    // The window is named as the user reads it, in the user's language.
    EXPECT_EQ(hub->historyPanel()->windowTitle(), QStringLiteral("剪贴板历史"));

    // Now this process is in front: the remembered application stays.
    frontmost->front = FrontmostApp{7, QCoreApplication::applicationPid()};
    hub->perform(DesktopAction::shelf);
    EXPECT_FALSE(hub->historyPanel()->isVisible());
    ASSERT_TRUE(hub->shelfPanel());
    EXPECT_TRUE(hub->shelfPanel()->isVisible());
    EXPECT_EQ(hub->shelfPanel()->windowTitle(), QStringLiteral("暂存台"));
    EXPECT_TRUE(frontmost->activated.isEmpty());
    EXPECT_EQ(hub->previousApp()->window, 42u);

    const int flushesBefore = flushes;
    hub->perform(DesktopAction::shelf);
    EXPECT_FALSE(hub->shelfPanel()->isVisible());
    EXPECT_GT(flushes, flushesBefore);
    ASSERT_EQ(frontmost->activated.size(), 1);
    EXPECT_EQ(frontmost->activated.first().window, 42u);

    // "app" hides without giving the focus away, then opens the main window.
    hub->perform(DesktopAction::history);
    hub->perform(DesktopAction::app);
    EXPECT_FALSE(hub->historyPanel()->isVisible());
    EXPECT_EQ(frontmost->activated.size(), 1);
    EXPECT_EQ(mainOpened, 1);

    // A remembered application whose window was minimised since is not activated, which would
    // restore it; with ours in front, the panel closing leaves the keyboard to the window
    // manager.
    frontmost->iconic = {42};
    hub->perform(DesktopAction::history);
    hub->perform(DesktopAction::history);
    EXPECT_FALSE(hub->historyPanel()->isVisible());
    EXPECT_EQ(frontmost->activated.size(), 1);
}

TEST_F(DesktopToolsHubTest, AtItsSmallestTheShelfsScrollBarAndGripBothTakeTheirClicks)
{
    // Content taller than the smallest panel, so that the scroll bar shows.
    shelfContent = [](DesktopToolsHub::ShelfActions, QWidget *parent) {
        auto *content = new QWidget(parent);
        content->setMinimumHeight(900);
        return content;
    };
    makeHub();
    hub->perform(DesktopAction::shelf);
    QuickShelfPanel *panel = hub->shelfPanel();
    ASSERT_TRUE(panel);
    const QRectF screen = panel->visibleFrame();
    panel->setFrame(QRectF(screen.x() + 40, screen.y() + 40, 400, 340));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_EQ(panel->frame().size(), QSizeF(400, 340));
    QScrollBar *bar = panel->findChild<QScrollArea *>()->verticalScrollBar();
    auto *grip = panel->findChild<QuickShelfResizeGrip *>();
    ASSERT_TRUE(grip);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->maximum() > 0; }));
    // The area that scrolls is no stop of the keyboard's (a nameless one for screen readers).
    EXPECT_EQ(test::namelessFillerStops(panel), "");

    const auto part = [&](QStyle::SubControl control) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
    };
    struct Case {
        const char *where;
        QStyle::SubControl control;
        bool nearItsBottom; // a point 2 pixels above the part's bottom edge, else its middle
    };
    for (const Case &c : {Case{"down button", QStyle::SC_ScrollBarAddLine, false},
                          Case{"track just above it", QStyle::SC_ScrollBarAddPage, true}}) {
        SCOPED_TRACE(c.where);
        bar->setValue(0);
        const QRect rect = part(c.control);
        ASSERT_FALSE(rect.isEmpty());
        const QPoint at =
            c.nearItsBottom ? QPoint(rect.center().x(), rect.bottom() - 2) : rect.center();
        EXPECT_FALSE(grip->rect().contains(grip->mapFromGlobal(bar->mapToGlobal(at))));
        // Through the window, so that whatever lies on top takes the click.
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, bar->mapTo(panel, at));
        QCoreApplication::processEvents();
        EXPECT_GT(bar->value(), 0);
    }

    // The grip still resizes: dragged 30 right and 20 down from its middle.
    const QRectF before = panel->frame();
    const QPoint start = grip->mapTo(panel, grip->rect().center());
    QTest::mousePress(panel->windowHandle(), Qt::LeftButton, {}, start);
    QTest::mouseMove(panel->windowHandle(), start + QPoint(15, 10));
    QTest::mouseMove(panel->windowHandle(), start + QPoint(30, 20));
    QTest::mouseRelease(panel->windowHandle(), Qt::LeftButton, {}, start + QPoint(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->frame().size(), before.size() + QSizeF(30, 20));
    // The frame counts y upwards: the top edge is y + height, and it stays.
    EXPECT_EQ(panel->frame().x(), before.x());
    EXPECT_EQ(panel->frame().y() + panel->frame().height(), before.y() + before.height());
}

TEST_F(DesktopToolsHubTest, TheShelfShownAndHiddenAgainAndAgainLeavesNothingInQtsPixmapCache)
{
    // A push button on the shelf: the style files the button's face in Qt's pixmap cache, under
    // the palette of the panel the button shows in, which each showing's panel has anew.
    shelfContent = [](DesktopToolsHub::ShelfActions, QWidget *parent) {
        auto *content = new QWidget(parent);
        (new QVBoxLayout(content))->addWidget(new QPushButton(QStringLiteral("复制"), content));
        return content;
    };
    makeHub();
    // Shown and painted, hidden, and the panel it replaced deleted.
    const auto showAndHide = [&] {
        hub->perform(DesktopAction::shelf);
        ASSERT_TRUE(hub->shelfPanel() && hub->shelfPanel()->isVisible());
        hub->shelfPanel()->grab();
        hub->perform(DesktopAction::shelf);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    showAndHide();
    const int afterOne = test::pixmapCacheKilobytes();
    for (int i = 0; i < 20; ++i)
        showAndHide();
    EXPECT_LE(test::pixmapCacheKilobytes(), afterOne);
}

TEST_F(DesktopToolsHubTest, WithTheModelGoneTheHistoryPanelAndSendDoNothing)
{
    model.reset();
    hub->perform(DesktopAction::history);
    hub->perform(DesktopAction::send);
    EXPECT_FALSE(hub->historyPanel());
    EXPECT_EQ(mainOpened, 0);
}

TEST_F(DesktopToolsHubTest, ActivatingNeverTargetsThisProcess)
{
    frontmost->front = FrontmostApp{7, QCoreApplication::applicationPid()};
    makeHub(); // nothing remembered yet
    hub->perform(DesktopAction::shelf);
    hub->perform(DesktopAction::shelf);
    EXPECT_TRUE(frontmost->activated.isEmpty());
    EXPECT_FALSE(hub->previousApp().has_value());
}

} // namespace
} // namespace wm::test
