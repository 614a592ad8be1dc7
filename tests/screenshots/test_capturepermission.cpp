/*
 * Tests the controller that holds back a screen capture started without permission, keeps it in
 * the preferences as a JSON record of an action name and a creation time in seconds, and reports
 * status text, a granted flag and a guide flag. Each test builds controllers through make(), whose
 * callbacks read the fixture's clock, permission answer and request counter on every call, so
 * assigning m_now or m_granted steers a controller already made. A second controller over the same
 * preferences acts as a relaunch. The last test checks the free function that sorts a finished
 * screenshot run into an outcome.
 */
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "screenshots/screencapturepermissioncontroller.h"
#include "screenshots/screenshotcompletion.h"
#include "support/testhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// Every test's clock starts here; tests move time with addSecs or addMSecs from this instant.
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);

class CapturePermission : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temporary folder, so records written by one test never reach
        // another.
        m_dir = test::makeTempDir();
        m_preferences = std::make_shared<Preferences>(m_dir->filePath("defaults.conf"));
    }

    // The lambdas capture this and read the fields live, so later changes to m_now or m_granted
    // reach this controller too. The request hook counts each call and always answers false, so
    // permission only changes through m_granted.
    std::unique_ptr<ScreenCapturePermissionController> make()
    {
        return std::make_unique<ScreenCapturePermissionController>(
            m_preferences, [this] { return m_now; }, [this] { return m_granted; },
            [this] {
                ++m_requests;
                return false;
            });
    }

    // A record as another run of the application would have stored it.
    void store(const char *action, double createdSince2001)
    {
        // Writes the JSON bytes directly under the controller's key, skipping setPendingCapture,
        // so a test can plant any action name or time.
        QJsonObject record{{"action", action}, {"created", createdSince2001}};
        m_preferences->setData(ScreenCapturePermissionController::pendingCaptureKey(),
                               QJsonDocument(record).toJson());
    }

    // Subtracts a fixed millisecond offset from the epoch milliseconds and divides by 1000,
    // keeping the fraction; the "created" field is compared against this.
    static double since2001(const QDateTime &date)
    {
        return (date.toMSecsSinceEpoch() - 978'307'200'000) / 1000.0;
    }

    bool stored() const
    {
        // True for any value under the key, data or string alike.
        return m_preferences->contains(ScreenCapturePermissionController::pendingCaptureKey());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<Preferences> m_preferences;
    // Read by the controller's clock callback each time it asks for the time.
    QDateTime m_now = kStart;
    bool m_granted = false;
    int m_requests = 0;
};

} // namespace

// The limit is inclusive: at 600 s a new controller still finds the capture and the record stays,
// while at 600.001 s refresh drops both.
TEST_F(CapturePermission, HeldBackCaptureLivesTenMinutesInclusive)
{
    auto controller = make();
    controller->setPendingCapture(DesktopAction::regionCapture);
    EXPECT_EQ(controller->pendingAction(), DesktopAction::regionCapture);
    // Holding back a capture also turns the guide on.
    EXPECT_TRUE(controller->showGuide());

    // A new process finds it again, exactly 600 s later.
    m_now = kStart.addSecs(600);
    auto relaunched = make();
    EXPECT_EQ(relaunched->pendingAction(), DesktopAction::regionCapture);
    EXPECT_TRUE(stored());

    // One millisecond past the limit, read by the controller made earlier because its clock
    // callback reads m_now live.
    m_now = kStart.addMSecs(600'001);
    relaunched->refresh();
    EXPECT_EQ(relaunched->pendingAction(), std::nullopt);
    EXPECT_FALSE(stored());
}

// Building a controller is enough to read and judge the record; each unusable one must be gone
// right after construction. The cases cover a time one second in the future, actions that are not
// captures (including "send", a real action), an unknown name, bytes that are not JSON and a
// record without "created".
TEST_F(CapturePermission, UnusableRecordsAreRemovedAtRefresh)
{
    struct Case {
        const char *name;
        std::function<void()> write;
    };
    const double now = since2001(kStart);
    const std::vector<Case> cases{
        {"dated one second ahead", [&] { store("screenCapture", now + 1); }},
        {"not a capture", [&] { store("history", now); }},
        {"send", [&] { store("send", now); }},
        {"unknown action", [&] { store("teleport", now); }},
        {"not JSON",
         [&] {
             m_preferences->setData(ScreenCapturePermissionController::pendingCaptureKey(),
                                    "{not json");
         }},
        {"created missing",
         [&] {
             m_preferences->setData(ScreenCapturePermissionController::pendingCaptureKey(),
                                    R"({"action":"windowCapture"})");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        auto controller = make();
        // A refused record gives no pending action, so the guide and resume paths see nothing.
        EXPECT_EQ(controller->pendingAction(), std::nullopt);
        EXPECT_FALSE(stored());
    }

    // A value that is not data is no record and stays where it is.
    m_preferences->setString(ScreenCapturePermissionController::pendingCaptureKey(), "text");
    // The value was written with setString, not setData, so the controller reads no record from it
    // and leaves the key in place.
    EXPECT_EQ(make()->pendingAction(), std::nullopt);
    EXPECT_TRUE(stored());
}

// A non-capture action is ignored without any trace: no record, no signal and no guide.
TEST_F(CapturePermission, OnlyCaptureActionsAreHeldBack)
{
    auto controller = make();
    QSignalSpy published(controller.get(),
                         &ScreenCapturePermissionController::pendingActionChanged);
    QSignalSpy guide(controller.get(), &ScreenCapturePermissionController::showGuideChanged);
    controller->setPendingCapture(DesktopAction::send);
    EXPECT_FALSE(stored());
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(guide.count(), 0);
    EXPECT_FALSE(controller->showGuide());

    // The stored record: the raw value and seconds since 2001.
    controller->setPendingCapture(DesktopAction::windowCapture);
    // Because m_now is still kStart, "created" must equal since2001(kStart); the action is stored
    // under its enum name.
    const QJsonObject record =
        QJsonDocument::fromJson(
            *m_preferences->dataValue(ScreenCapturePermissionController::pendingCaptureKey()))
            .object();
    EXPECT_EQ(record.value("action").toString(), "windowCapture");
    EXPECT_DOUBLE_EQ(record.value("created").toDouble(), since2001(kStart));

    // Clearing removes the record and the pending action but leaves the guide flag that the
    // earlier capture turned on.
    controller->clearPendingCapture();
    EXPECT_FALSE(stored());
    EXPECT_EQ(controller->pendingAction(), std::nullopt);
    EXPECT_TRUE(controller->showGuide()); // clearing leaves the guide alone
}

// The guide is asked for once: showing it again, or holding back a second capture while it
// shows, announces nothing.
TEST_F(CapturePermission, AShownGuideIsNotAnnouncedAgain)
{
    const struct {
        const char *name;
        std::function<void(ScreenCapturePermissionController &)> write;
    } cases[] = {
        {"guide shown", [](ScreenCapturePermissionController &c) { c.setShowGuide(true); }},
        {"capture held back",
         [](ScreenCapturePermissionController &c) {
             c.setPendingCapture(DesktopAction::regionCapture);
         }},
    };
    // Each case starts from a fresh controller: the first write turns the guide on and emits once,
    // the repeat finds it already on and emits nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = make();
        QSignalSpy guide(controller.get(), &ScreenCapturePermissionController::showGuideChanged);
        c.write(*controller);
        EXPECT_EQ(guide.count(), 1);
        c.write(*controller);
        EXPECT_EQ(guide.count(), 1);
        EXPECT_TRUE(controller->showGuide());
    }
}

// Three states are checked: the text before any request, the text after a request and the text
// once granted.
TEST_F(CapturePermission, StatusFollowsTheRequestAlsoAfterARelaunch)
{
    auto controller = make();
    EXPECT_EQ(controller->statusText(), tr8("截取窗口或屏幕时需要授权。"));
    // The hook answers false, so granted stays false while the status changes to the after-request
    // text.
    controller->requestAccess();
    EXPECT_EQ(m_requests, 1);
    EXPECT_FALSE(controller->granted());
    EXPECT_EQ(controller->statusText(), tr8("允许后，如系统提示，请重新打开 Wrenmantle。"));
    // A fresh controller shows the same text, so the request must be read from the shared
    // preferences, since the callbacks report no request.
    EXPECT_EQ(make()->statusText(), tr8("允许后，如系统提示，请重新打开 Wrenmantle。"));

    m_granted = true;
    // Made while granted, the controller shows the granted text, and requestAccess skips the hook,
    // keeping the count at 1.
    auto granted = make();
    EXPECT_EQ(granted->statusText(), tr8("已允许截图"));
    granted->requestAccess();
    EXPECT_EQ(m_requests, 1); // already granted: no request
}

// When permission is already there, requestAccess neither calls the hook nor writes requestedKey.
TEST_F(CapturePermission, RequestWhenGrantedLeavesTheFlagUnset)
{
    m_granted = true;
    make()->requestAccess();
    EXPECT_EQ(m_requests, 0);
    EXPECT_FALSE(m_preferences->contains(ScreenCapturePermissionController::requestedKey()));
}

// Nothing changed since construction, yet refresh emits all three signals, in the order granted,
// pending, status, recorded by the connected lambdas.
TEST_F(CapturePermission, RefreshPublishesGrantedPendingStatusInOrder)
{
    auto controller = make();
    QStringList order;
    QObject::connect(controller.get(), &ScreenCapturePermissionController::grantedChanged,
                     [&] { order << "granted"; });
    QObject::connect(controller.get(), &ScreenCapturePermissionController::pendingActionChanged,
                     [&] { order << "pending"; });
    QObject::connect(controller.get(), &ScreenCapturePermissionController::statusTextChanged,
                     [&] { order << "status"; });
    controller->refresh();
    EXPECT_EQ(order, (QStringList{"granted", "pending", "status"}));
}

// Without permission a resume does nothing and keeps record and guide; once granted it passes the
// action to resumeCapture and clears record, pending action and guide; a further call finds
// nothing to resume.
TEST_F(CapturePermission, ResumeRunsOnlyWithThePermission)
{
    auto controller = make();
    std::vector<DesktopAction> resumed;
    controller->resumeCapture = [&](DesktopAction action) { resumed.push_back(action); };
    controller->setPendingCapture(DesktopAction::screenCapture);

    controller->resumePendingCapture();
    EXPECT_TRUE(resumed.empty());
    EXPECT_TRUE(stored());
    EXPECT_TRUE(controller->showGuide());

    m_granted = true;
    controller->resumePendingCapture();
    EXPECT_EQ(resumed, std::vector<DesktopAction>{DesktopAction::screenCapture});
    EXPECT_FALSE(stored());
    EXPECT_EQ(controller->pendingAction(), std::nullopt);
    EXPECT_FALSE(controller->showGuide());

    controller->resumePendingCapture(); // nothing held back any more
    EXPECT_EQ(resumed.size(), 1u);
}

// Outcomes by row: status 0 with a file is an image even without permission; status 0,
// interactive, no file and no permission needs access; interactive without a file and with
// permission is cancelled for status 0 or 1; every other row here fails, including a file with
// status 1, statuses 2, 3 and -1, and full screen without a file.
TEST(ScreenshotCompletionTable, FirstMatchingRuleWins)
{
    using C = ScreenshotCompletion;
    struct Case {
        int status;
        bool file, interactive, granted;
        C expected;
    };
    const std::vector<Case> cases{
        {0, true, true, true, C::image},
        {0, true, false, false, C::image}, // a file counts even without the permission
        {0, false, true, false, C::accessRequired},
        {1, false, true, true, C::cancelled},
        {0, false, true, true, C::cancelled},
        {0, false, false, true, C::failed}, // full screen without a file
        {1, false, false, true, C::failed},
        {2, false, true, true, C::failed},
        {3, false, true, true, C::failed},
        {-1, false, true, true, C::failed}, // crashed
        {1, true, true, true, C::failed},
    };
    for (const Case &c : cases) {
        // All four inputs go into the trace, so a failing row can be told apart.
        SCOPED_TRACE(testing::Message() << c.status << " file " << c.file << " interactive "
                                        << c.interactive << " granted " << c.granted);
        EXPECT_EQ(classifyScreenshotCompletion(c.status, c.file, c.interactive, c.granted),
                  c.expected);
    }
}
