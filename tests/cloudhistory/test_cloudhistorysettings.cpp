// The history sync rows of the settings: the switch and its alert, the sync line and the folder
// row, through the presenter and drawn (PNG files under test-output/cloudhistory).
#include "cloudhistory/foldercloudatabase.h"
#include "cloudhistory/ui/cloudhistorysettingspresenter.h"
#include "cloudhistory/ui/cloudhistorysettingsrows.h"
#include "cloudhistoryfixture.h"
#include "platform/preferences.h"
#include "settings/colorscheme.h"
#include "support/renderpng.h"
#include "ui/neutralswitch.h"
#include "ui/viewenvironment.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace wm;
using namespace wm::test;

namespace {

// Each test gets a fresh sync from the base fixture's makeSync, a preferences file inside the
// fixture's temporary folder, and a presenter whose pass callback only counts. Counting lets a
// test check how many passes an action started: none, one or two.
class CloudHistorySettings : public CloudHistoryFixture {
protected:
    CloudHistorySettings()
    {
        sync = makeSync();
        // The lambda stands in for starting a sync pass. It captures this, so the presenter must
        // not outlive the fixture; it is destroyed first because it is declared last.
        presenter = std::make_unique<CloudHistorySettingsPresenter>(*sync, preferences,
                                                                    [this] { ++passes; });
    }

    // Default member initializers run before the constructor body, so the presenter made there
    // already gets a live preferences object. dir belongs to the base fixture, which is
    // constructed before this member.
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    // Declared before presenter, so it is destroyed after the presenter that was handed a
    // reference to it.
    std::unique_ptr<CloudHistorySync> sync;
    std::unique_ptr<CloudHistorySettingsPresenter> presenter;
    int passes = 0;
};

TEST_F(CloudHistorySettings, ARefusedSwitchRaisesTheIssueAndStartsNoPass)
{
    // With configured false the sync refuses to switch on. The presenter must then keep the switch
    // off, hide the sync line, hold the refusal text as its issue and start no pass.
    configured = false;
    presenter->setCloudHistoryEnabled(true);
    EXPECT_FALSE(presenter->switchOn());
    EXPECT_FALSE(presenter->showsSyncLine());
    EXPECT_EQ(presenter->syncIssue(), QStringLiteral("此版本尚未设置历史同步"));
    EXPECT_EQ(passes, 0);

    configured = true;
    // The first attempt's issue is cleared before retrying, so the later check that no issue
    // remains covers only the second attempt.
    presenter->clearSyncIssue();
    presenter->setCloudHistoryEnabled(true);
    EXPECT_TRUE(presenter->switchOn());
    EXPECT_TRUE(presenter->showsSyncLine());
    EXPECT_FALSE(presenter->syncIssue());
    EXPECT_EQ(passes, 1); // switching on starts a pass
    // syncNow starts a pass of its own, apart from the switch, which takes the count from one to
    // two.
    presenter->syncNow();
    EXPECT_EQ(passes, 2);

    // Switching off only hides the sync line; the count staying at 2 shows it starts no pass.
    presenter->setCloudHistoryEnabled(false);
    EXPECT_FALSE(presenter->showsSyncLine());
    EXPECT_EQ(passes, 2); // switching off starts none
}

namespace {

// A sync that is on and refuses to be switched off, with the reason in its status.
class StuckSwitch : public CloudHistorySwitch {
public:
    bool enabled() const override { return true; }
    QString status() const override { return m_status; }
    bool isSyncing() const override { return false; }
    // Each call is counted. A request to switch off leaves enabled() true but swaps in a failure
    // status and emits changed, which is how a refused switch-off shows itself to the presenter.
    void setEnabled(bool value) override
    {
        ++calls;
        if (!value) {
            m_status = QStringLiteral("无法保存 iCloud 同步记录，已暂停同步");
            Q_EMIT changed();
        }
    }
    int calls = 0;

private:
    QString m_status = QStringLiteral("打开 App 时同步 iCloud 历史");
};

} // namespace

// The presenter here wraps the stub instead of the fixture's sync. Every syncIssueRaised emission
// is collected, so the test can require exactly one alert with the stub's new status.
TEST_F(CloudHistorySettings, ARefusedSwitchOffWhileOnRaisesTheIssueAndStartsOnePass)
{
    StuckSwitch stuck;
    CloudHistorySettingsPresenter rows(stuck, preferences, [this] { ++passes; });
    QStringList alerts;
    QObject::connect(&rows, &CloudHistorySettingsPresenter::syncIssueRaised,
                     [&](const QString &text) { alerts << text; });
    ASSERT_TRUE(rows.switchOn());

    // The presenter must forward the request once, then read enabled() back rather than trust the
    // request. The switch stays on and the line stays shown, and the stub's status becomes the
    // issue.
    rows.setCloudHistoryEnabled(false);
    EXPECT_EQ(stuck.calls, 1);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("无法保存 iCloud 同步记录，已暂停同步")});
    EXPECT_EQ(rows.syncIssue(), alerts.value(0));
    EXPECT_TRUE(rows.switchOn());
    EXPECT_TRUE(rows.showsSyncLine());
    EXPECT_EQ(passes, 1); // still on: one pass
}

// The preferences file is new, so no folder is set at first. chooseFolder must write the path
// under the history folder key and read it back through folder().
TEST_F(CloudHistorySettings, ChoosingAFolderKeepsItInTheUserDefault)
{
    EXPECT_TRUE(presenter->folder().isEmpty());
    presenter->chooseFolder(dir->filePath(QStringLiteral("Shared")));
    EXPECT_EQ(preferences->stringValue(QStringLiteral("wrenmantle.cloudHistory.folder")),
              dir->filePath(QStringLiteral("Shared")));
    EXPECT_EQ(presenter->folder(), dir->filePath(QStringLiteral("Shared")));
}

// Four renders: each folder state in light and dark. Sync is switched on exactly when a folder is
// set, so every expectation below follows withFolder.
TEST_F(CloudHistorySettings, RowsFollowTheSyncAndRenderInLightAndDark)
{
    const QString folder = QStringLiteral("/home/user/Sync/Wrenmantle history");
    for (bool withFolder : {false, true}) {
        preferences->setString(QStringLiteral("wrenmantle.cloudHistory.folder"),
                               withFolder ? folder : QString());
        sync->setEnabled(withFolder);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // For example, withFolder true and the dark scheme give
            // "cloud-history-settings-folder-dark.png".
            const QString name =
                QStringLiteral("cloud-history-settings-%1-%2.png")
                    .arg(withFolder ? QStringLiteral("folder") : QStringLiteral("no-folder"),
                         scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                     : QStringLiteral("light"));
            SCOPED_TRACE(name.toStdString());
            // root is made anew each round. The layout and the rows widget are parented to it, so
            // they go away with it at the end of the round.
            QWidget root;
            root.setAutoFillBackground(true);
            root.setPalette(ViewEnvironment::widgetPalette(scheme));
            ViewEnvironment::setColorScheme(&root, scheme);
            auto *layout = new QVBoxLayout(&root);
            layout->setContentsMargins(24, 10, 24, 10);
            auto *rows = new CloudHistorySettingsRows(*presenter);
            layout->addWidget(rows);
            // The extra 20 pixels cover the 10-pixel top and bottom margins set on the layout.
            root.resize(520, rows->sizeHint().height() + 20);
            root.show();
            // Visibility of the child widgets is checked only after the show has taken effect.
            ASSERT_TRUE(spinUntil([&] { return root.isVisible(); }));

            EXPECT_EQ(rows->syncSwitch()->isOn(), withFolder);
            EXPECT_EQ(rows->syncLine()->isVisible(), withFolder);
            // The status label carries the sync's full status text as its tooltip.
            EXPECT_EQ(rows->statusLabel()->toolTip(), sync->status());
            EXPECT_FALSE(rows->spinner()->isVisible());
            EXPECT_TRUE(rows->syncNowButton()->isEnabled());
            EXPECT_EQ(rows->folderLabel()->text(),
                      withFolder ? folder : QStringLiteral("未选择文件夹"));

            // hasContent rejects a blank grab before the PNG is written to the output folder.
            const QImage image = root.grab().toImage();
            EXPECT_TRUE(hasContent(image));
            ASSERT_TRUE(image.save(renderOutputPath(QStringLiteral("cloudhistory"), name)));
        }
    }
}

TEST_F(CloudHistorySettings, TheSwitchAsksThePresenterAndARefusalShowsTheAlert)
{
    configured = false;
    CloudHistorySettingsRows rows(*presenter);
    rows.show();
    // With configured false the click reaches the presenter, which refuses, so the switch must
    // fall back to off.
    rows.syncSwitch()->click();
    EXPECT_FALSE(rows.syncSwitch()->isOn());
    // click returns while the alert is still open. It is found as a child of rows and has to be
    // closed by hand.
    QMessageBox *alert = rows.findChild<QMessageBox *>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("无法更改同步设置"));
    EXPECT_EQ(alert->text(), QStringLiteral("此版本尚未设置历史同步"));
    // Accepting the alert clears the presenter's issue.
    alert->accept();
    EXPECT_FALSE(presenter->syncIssue());

    configured = true;
    // Now the switch turns on, shows the sync line and starts exactly one pass. The refused first
    // click started none.
    rows.syncSwitch()->click();
    EXPECT_TRUE(rows.syncSwitch()->isOn());
    EXPECT_TRUE(rows.syncLine()->isVisible());
    EXPECT_EQ(passes, 1);
}

} // namespace
