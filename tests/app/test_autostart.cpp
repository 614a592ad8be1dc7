// Launch at login: the XDG autostart entry and the controller's suggestion rules.
#include "app/autostartcontroller.h"
#include "app/xdgautostartitem.h"
#include "core/localizedtext.h"
#include "shellfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Points XDG_CONFIG_HOME at a test folder for its lifetime and afterwards restores the old value,
// or unsets it if it was unset; m_hadOld tells an unset variable from one set to an empty string,
// since qgetenv returns empty for both.
class ConfigHome {
public:
    explicit ConfigHome(const QString &path)
        : m_old(qgetenv("XDG_CONFIG_HOME")), m_hadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", path.toUtf8());
    }
    ~ConfigHome()
    {
        if (m_hadOld)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

TEST(Autostart, EnablingWritesAndDisablingRemovesTheAutostartEntry)
{
    auto dir = test::makeTempDir();
    ConfigHome home(dir->filePath(QStringLiteral("config")));
    // The default folder follows XDG_CONFIG_HOME, so it lands at config/autostart inside the
    // temporary folder.
    const QString folder = XdgAutostartItem::defaultFolder();
    EXPECT_EQ(folder, dir->filePath(QStringLiteral("config/autostart")));

    auto item =
        std::make_shared<XdgAutostartItem>(folder, QStringLiteral("/opt/wren mantle/wrenmantle"));
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.conf")));
    AutostartController controller(item, prefs);
    EXPECT_EQ(controller.status(), AutostartService::notRegistered);
    EXPECT_TRUE(controller.shouldSuggest());

    controller.setEnabled(true);
    const QString entry = folder + QStringLiteral("/wrenmantle.desktop");
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The program path contains a space, so the Exec line quotes it.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/wren mantle/wrenmantle\"\n")) << text.constData();
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_FALSE(controller.shouldSuggest());
    EXPECT_FALSE(controller.busy());

    controller.setEnabled(false);
    // Disabling returns before the removal finishes, so the test spins the event loop until the
    // controller is idle before checking the file.
    EXPECT_TRUE(controller.busy()); // until the removal reports back
    ASSERT_TRUE(test::spinUntil([&] { return !controller.busy(); }));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(controller.status(), AutostartService::notRegistered);
    // Once the entry has been seen enabled, the suggestion stays off even after disabling.
    EXPECT_FALSE(controller.shouldSuggest());
    EXPECT_FALSE(controller.error().has_value());
}

TEST(Autostart, EntryStatusFollowsTheDesktopsOwnSwitches)
{
    auto dir = test::makeTempDir();
    XdgAutostartItem item(dir->path(), QStringLiteral("/usr/bin/wrenmantle"));
    // Only keys in the [Desktop Entry] group count: Hidden=true there, or
    // X-GNOME-Autostart-enabled=false, turns the entry off, while Hidden=true under a [Desktop
    // Action x] group leaves it enabled.
    const struct {
        const char *content;
        int status;
    } cases[] = {
        {"[Desktop Entry]\nExec=wrenmantle\n", AutostartService::enabled},
        {"[Desktop Entry]\nExec=wrenmantle\nHidden=true\n", AutostartService::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", AutostartService::notRegistered},
        {"[Desktop Entry]\n[Desktop Action x]\nHidden=true\n", AutostartService::enabled},
    };
    // Each case truncates and rewrites the same entry file, so no earlier content leaks into the
    // next status read.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        QFile file(item.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(item.status(), c.status);
    }
}

TEST(Autostart, ExecValueQuotesAndEscapes)
{
    const struct {
        const char *program;
        const char *exec;
    } cases[] = {
        {"/usr/bin/wrenmantle", "/usr/bin/wrenmantle"},
        {"/home/a b/wrenmantle", "\"/home/a b/wrenmantle\""},
        {"/home/$x/w", "\"/home/\\\\$x/w\""},
        {"/tmp/100%/w", "/tmp/100%%/w"},
    };
    // A plain path is kept as is, a space forces double quotes, a $ forces quotes and gets two
    // backslashes before it, and a % is doubled without quoting.
    for (const auto &c : cases)
        EXPECT_EQ(XdgAutostartItem::execValue(QString::fromUtf8(c.program)),
                  QString::fromUtf8(c.exec));
}

TEST(Autostart, SuggestionRulesAndFailureMessages)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    auto dir = test::makeTempDir();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.conf")));
    auto service = std::make_shared<test::FakeAutostartService>();
    AutostartController controller(service, prefs);
    EXPECT_EQ(controller.statusText(), QStringLiteral("登录时不自动启动"));

    // Approval pending: the suggestion stays.
    service->statusAfterRegister = AutostartService::requiresApproval;
    // The fake answers requiresApproval after registering, so the controller waits for approval
    // and keeps suggesting.
    controller.setEnabled(true);
    EXPECT_TRUE(controller.isAwaitingApproval());
    EXPECT_EQ(controller.statusText(), QStringLiteral("等待你在系统设置中允许"));
    EXPECT_TRUE(controller.shouldSuggest());

    // A failed change keeps the flag and shows the reason until the next change starts.
    service->registerFailure = QStringLiteral("只读文件系统");
    // registerFailure makes registration fail without changing the status; the reason is shown
    // behind a fixed prefix.
    controller.setEnabled(true);
    EXPECT_EQ(controller.error(), QStringLiteral("无法更改登录启动：只读文件系统"));
    EXPECT_TRUE(controller.shouldSuggest());
    controller.refresh();
    controller.dismissSuggestion();
    // Neither refresh nor dismissing clears the error, and dismissing stores
    // suggestionDismissedKey in the preferences.
    EXPECT_TRUE(controller.error().has_value());
    EXPECT_FALSE(controller.shouldSuggest());
    EXPECT_EQ(prefs->boolValue(QString::fromLatin1(AutostartController::suggestionDismissedKey)),
              true);

    // While a removal waits for its answer another change is dropped silently.
    service->registerFailure.reset();
    // Starting a new change clears the old error; the fake holds the unregister completion, so the
    // controller stays busy.
    controller.setEnabled(false);
    EXPECT_FALSE(controller.error().has_value());
    // This enable arrives while busy and is dropped: once the removal completes the status is
    // notRegistered, not enabled.
    controller.setEnabled(true);
    EXPECT_TRUE(controller.busy());
    // Completing without a failure sets notRegistered and calls the completion synchronously, so
    // busy is already false on the next line.
    service->completeUnregister();
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(controller.status(), AutostartService::notRegistered);

    // A status value outside the known ones yields the cannot-confirm text and counts as not
    // enabled.
    service->statusValue = 7;
    controller.refresh();
    EXPECT_EQ(controller.statusText(), QStringLiteral("暂时无法确认系统启动设置"));
    EXPECT_FALSE(controller.isEnabled());
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// Seeing the item enabled is remembered through the shared preferences, since the fake service
// keeps only its current status, so a later controller does not suggest.
TEST(Autostart, FoundEnabledEndsTheSuggestionForGood)
{
    auto dir = test::makeTempDir();
    auto prefs = std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.conf")));
    auto service = std::make_shared<test::FakeAutostartService>();
    {
        AutostartController controller(service, prefs);
        EXPECT_TRUE(controller.shouldSuggest());
        service->statusValue = AutostartService::enabled;
        controller.refresh();
        EXPECT_FALSE(controller.shouldSuggest());
    }
    // The user removed it elsewhere; a later launch still does not suggest.
    service->statusValue = AutostartService::notRegistered;
    AutostartController later(service, prefs);
    EXPECT_FALSE(later.shouldSuggest());
}

} // namespace
} // namespace wm
