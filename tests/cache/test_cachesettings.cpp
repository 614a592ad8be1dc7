/*
 * Exercises the cache settings presenter and view against a real maintenance driver that runs over
 * a fake host and a temporary preferences file. SetUp builds a fresh chain each time: preferences
 * feed the host, the host feeds the driver, and the presenter reads and writes the driver's
 * policy, plan, status and error. Where a view is built, it only passes control events on to the
 * presenter. Each test drives setters or controls, then checks three things: what the presenter
 * shows, what the driver holds and what was saved. Localized expectations are resolved under a
 * forced zh-CN language, so they match whatever the text catalogue returns.
 */
#include "cache/cachemaintenancedriver.h"
#include "cache/ui/cachesettingspresenter.h"
#include "cache/ui/cachesettingsview.h"
#include "cachefixture.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "fakecachehost.h"
#include "settings/colorscheme.h"
#include "settings/themecolors.h"
#include "support/cachemaintenancedrivertestaccess.h"
#include "support/renderpng.h"
#include "ui/neutralswitch.h"
#include "ui/viewenvironment.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>

using namespace wm;
using namespace wm::test;

namespace {

// The unit sizes come from the presenter itself, so the expected byte counts use the same
// multipliers as the code under test. The table's numbers pin them to 1,048,576 and 1,073,741,824
// bytes.
constexpr qint64 MiB = CacheSettingsPresenter::mebibyte;
constexpr qint64 GiB = CacheSettingsPresenter::gibibyte;

// Resolves a key in the language forced by SetUp, so an expectation written as the key matches the
// presenter's localized output rather than the raw key.
QString zh(const char *key)
{
    return LocalizedText(key).resolved();
}

// Members are declared in dependency order, so destruction runs in reverse: presenter, driver,
// host and preferences go before the temporary folder.
class CacheSettingsTest : public ::testing::Test {
protected:
    // The test framework runs this once, and table tests call it again for each row; the resets
    // let a second call rebuild everything from nothing.
    void SetUp() override
    {
        // Makes texts resolved here and inside the presenter come from the same catalogue;
        // TearDown lifts it again.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // A table case sets up again: what writes into the last folder goes before the folder,
        // or the settings file written as it goes makes that folder again in /tmp.
        m_presenter.reset();
        m_driver.reset();
        m_host.reset();
        m_prefs.reset();
        // Assigning a new temporary folder deletes the previous one, which is only done after
        // everything that could still write into it has been destroyed.
        m_dir = makeTempDir();
        // The app root is a subfolder, and the preferences file sits beside it rather than inside
        // the root given to the host.
        m_root = m_dir->filePath(QStringLiteral("app"));
        QDir().mkpath(m_root);
        m_prefs = std::make_unique<Preferences>(m_dir->filePath(QStringLiteral("prefs.json")));
        // The host gets the app root, an empty second path and the preferences; the driver below
        // reaches the disk and the store only through it.
        m_host = std::make_unique<FakeCacheHost>(m_root, QString(), *m_prefs);
        m_driver =
            std::make_unique<CacheMaintenanceDriver>(*m_host, CacheMaintenanceDriver::Options{});
        // The presenter is built last, after the driver it reads, so its fields start from the
        // loaded policy: the limit shows "4" in GiB before any change.
        m_presenter = std::make_unique<CacheSettingsPresenter>(*m_driver);
    }
    // Lifts the language override so the next test starts with the normal language choice.
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    // A history clip of a week ago; returns its folder.
    QString clip(qint64 bytes)
    {
        const QUuid id = QUuid::createUuid();
        // The folder under Received is named by the id's text, the same id the payload header
        // carries.
        const QString folder = m_root + QStringLiteral("/Received/") + json::uuidText(id);
        QDir().mkpath(folder);
        // The creation date lies seven days back; the clearing test relies on such a clip being
        // reclaimable.
        const QJsonObject payload{
            {QStringLiteral("id"), json::uuidText(id)},
            {QStringLiteral("createdAt"),
             json::dateToReference(QDateTime::currentDateTimeUtc().addDays(-7))}};
        writeFile(QFile::encodeName(folder + QStringLiteral("/payload.json")),
                  QJsonDocument(payload).toJson(QJsonDocument::Compact));
        // The data file holds exactly `bytes` filler bytes, so the clip's size grows with the
        // argument.
        writeFile(QFile::encodeName(folder + QStringLiteral("/data")), QByteArray(bytes, 'd'));
        return folder;
    }

    // Owns the temporary folder; deleting it removes every file the test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<FakeCacheHost> m_host;
    std::unique_ptr<CacheMaintenanceDriver> m_driver;
    std::unique_ptr<CacheSettingsPresenter> m_presenter;
};

} // namespace

// The capacity field takes exactly a plain decimal number; what it saves is the number times
// the unit with the fraction of a byte dropped, and the field then shows the saved capacity.
TEST_F(CacheSettingsTest, CapacityInputTable)
{
    // One row: the text typed, the unit chosen, the bytes expected in the store (or nothing if
    // refused), and the field's text and unit afterwards.
    struct Case {
        const char *text;
        qint64 unit;
        std::optional<qint64> stored; // nothing: refused
        const char *shownText;
        qint64 shownUnit;
    };
    // "200.5" MiB is 200 × 1,048,576 + 524,288 = 210,239,488 bytes, shown back as "200" MiB. "1.5"
    // GiB is 1,610,612,736 bytes, which is not a whole GiB, so it shows as "1536" MiB, and ".5"
    // GiB shows as "512" MiB. Refused rows keep the typed text and unit: a comma, surrounding
    // spaces, hex, inf, nan, a bare exponent, a full-width digit, anything under 128 MiB or over
    // 64 GiB, and "1e999".
    const Case cases[] = {
        {"200.5", MiB, 210'239'488, "200", MiB},
        {"1e1", GiB, 10'737'418'240, "10", GiB},
        {"1.5", GiB, 1'610'612'736, "1536", MiB},
        {"128", MiB, 134'217'728, "128", MiB},
        {"64", GiB, 68'719'476'736, "64", GiB},
        {"+2", GiB, 2'147'483'648, "2", GiB},
        {".5", GiB, 536'870'912, "512", MiB},
        {"2.E0", GiB, 2'147'483'648, "2", GiB},
        {"1,5", GiB, std::nullopt, "1,5", GiB},
        {" 4", GiB, std::nullopt, " 4", GiB},
        {"4 ", GiB, std::nullopt, "4 ", GiB},
        {"", GiB, std::nullopt, "", GiB},
        {"127", MiB, std::nullopt, "127", MiB},
        {"65", GiB, std::nullopt, "65", GiB},
        {"0", GiB, std::nullopt, "0", GiB},
        {"-1", GiB, std::nullopt, "-1", GiB},
        {"abc", GiB, std::nullopt, "abc", GiB},
        {"0x10", GiB, std::nullopt, "0x10", GiB},
        {"inf", GiB, std::nullopt, "inf", GiB},
        {"nan", GiB, std::nullopt, "nan", GiB},
        {"1e", GiB, std::nullopt, "1e", GiB},
        {"1e999", MiB, std::nullopt, "1e999", MiB},
        {"\xef\xbc\x94", GiB, std::nullopt, "\xef\xbc\x94", GiB}, // a full-width 4
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Rebuilds the fixture so each row starts from empty preferences, which the refused
        // branch's contains check depends on.
        SetUp();
        m_presenter->setUnit(c.unit);
        m_presenter->setLimitText(QString::fromUtf8(c.text));
        // Setting the unit and text only edits the field; applyLimit is what parses the text and
        // saves it.
        m_presenter->applyLimit();
        if (c.stored) {
            // Checked both in the saved preferences and in the driver, so a save that skipped
            // either side fails.
            EXPECT_EQ(CachePolicy::load(*m_prefs).capacityBytes, *c.stored);
            EXPECT_EQ(m_driver->cachePolicy().capacityBytes, *c.stored);
            EXPECT_EQ(m_presenter->issue(), std::nullopt);
        } else {
            // A refused value writes nothing at all, not even the policy that was already there.
            EXPECT_FALSE(m_prefs->contains(CachePolicy::storageKey));
            // The same range sentence is the issue and also the status, because an issue outranks
            // every other message.
            EXPECT_EQ(m_presenter->issue(), zh("请输入 128 MiB 到 64 GiB 之间的容量。"));
            EXPECT_EQ(m_presenter->statusText(), zh("请输入 128 MiB 到 64 GiB 之间的容量。"));
        }
        // Checked for both outcomes: saved values are shown normalized, refused ones are left as
        // typed.
        EXPECT_EQ(m_presenter->limitText(), QString::fromUtf8(c.shownText));
        EXPECT_EQ(m_presenter->unit(), c.shownUnit);
    }
}

TEST_F(CacheSettingsTest, LimitLoadsFromThePolicy)
{
    // The default policy shows as "4" in GiB.
    EXPECT_EQ(m_presenter->limitText(), QStringLiteral("4"));
    CachePolicy policy = m_driver->cachePolicy();
    policy.capacityBytes = 1'610'612'736;
    m_driver->setCachePolicyValue(policy); // published elsewhere: the field follows
    // 1,610,612,736 bytes is 1.5 GiB, not a whole number of GiB, so the field switches to MiB and
    // shows "1536".
    EXPECT_EQ(m_presenter->limitText(), QStringLiteral("1536"));
    EXPECT_EQ(m_presenter->unit(), MiB);

    // The same capacity applied again saves, clears the message and keeps the text as typed.
    m_presenter->setIssue(QStringLiteral("earlier"));
    m_presenter->setUnit(GiB);
    m_presenter->setLimitText(QStringLiteral("1.50"));
    m_presenter->applyLimit();
    EXPECT_EQ(m_presenter->issue(), std::nullopt);
    EXPECT_EQ(m_presenter->limitText(), QStringLiteral("1.50"));
    // The retention test shows that setCachePolicyValue does not write the store, so the key being
    // present here comes from this apply.
    EXPECT_TRUE(m_prefs->contains(CachePolicy::storageKey));
}

// A value written again is not announced again: a view refreshes only on a real change.
TEST_F(CacheSettingsTest, EqualValuesAreNotAnnouncedAgain)
{
    // 2 GiB differs from the default 4 GiB, so the first write in this case is a real change.
    CachePolicy policy = m_driver->cachePolicy();
    policy.capacityBytes = 2 * GiB;
    // One row: a name, the write done twice, and a factory for a spy on the matching change
    // signal.
    struct Case {
        const char *name;
        std::function<void()> write;
        std::function<std::unique_ptr<QSignalSpy>()> watch;
    };
    // Each value written differs from the fresh fixture's (limit text "4", unit GiB, no issue,
    // confirmation off), which the first count of one needs.
    const Case cases[] = {
        {"cachePolicy", [&] { m_driver->setCachePolicyValue(policy); },
         [&] {
             return std::make_unique<QSignalSpy>(m_driver.get(),
                                                 &CacheMaintenanceDriver::cachePolicyChanged);
         }},
        {"cacheError", [&] { m_driver->setCacheError(QStringLiteral("failed")); },
         [&] {
             return std::make_unique<QSignalSpy>(m_driver.get(),
                                                 &CacheMaintenanceDriver::cacheErrorChanged);
         }},
        {"limitText", [&] { m_presenter->setLimitText(QStringLiteral("12")); },
         [&] {
             return std::make_unique<QSignalSpy>(m_presenter.get(),
                                                 &CacheSettingsPresenter::limitTextChanged);
         }},
        {"unit", [&] { m_presenter->setUnit(MiB); },
         [&] {
             return std::make_unique<QSignalSpy>(m_presenter.get(),
                                                 &CacheSettingsPresenter::unitChanged);
         }},
        {"issue", [&] { m_presenter->setIssue(QStringLiteral("earlier")); },
         [&] {
             return std::make_unique<QSignalSpy>(m_presenter.get(),
                                                 &CacheSettingsPresenter::issueChanged);
         }},
        {"confirmClear", [&] { m_presenter->setConfirmClear(true); },
         [&] {
             return std::make_unique<QSignalSpy>(m_presenter.get(),
                                                 &CacheSettingsPresenter::confirmClearChanged);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spy is made before the first write, so it counts from zero; it is destroyed at the
        // end of the iteration, so counts never carry over.
        const std::unique_ptr<QSignalSpy> spy = c.watch();
        c.write();
        EXPECT_EQ(spy->count(), 1); // a new value is announced
        c.write();
        // The second, identical write must not emit again.
        EXPECT_EQ(spy->count(), 1);
    }
}

TEST_F(CacheSettingsTest, SwitchAndRetentionSaveOneFieldEach)
{
    // Each of these setters saves at once, without applyLimit. The stored policy keeps the default
    // capacity and changes only the two fields set.
    m_presenter->setAutomaticCapacityCleanup(false);
    m_presenter->setRetention(CacheRetention::sevenDays);
    const CachePolicy stored = CachePolicy::load(*m_prefs);
    EXPECT_EQ(stored,
              (CachePolicy{CachePolicy::defaultCapacityBytes, false, CacheRetention::sevenDays}));

    // A published policy the store refuses: the failure's own sentence is the status.
    CachePolicy broken = stored;
    // Five bytes is far below the 128 MiB floor.
    broken.capacityBytes = 5;
    // Published to the driver only; the store still holds the policy saved above.
    m_driver->setCachePolicyValue(broken);
    // The retention save writes the driver's whole policy, bad capacity included. The store
    // refuses it, and the store's own sentence, not the capacity field's, becomes the issue.
    m_presenter->setRetention(CacheRetention::off);
    EXPECT_EQ(m_presenter->issue(), zh("缓存容量应在 128 MiB 到 64 GiB 之间。"));
    // Nothing was written: the store still returns the policy saved above.
    EXPECT_EQ(CachePolicy::load(*m_prefs), stored);
}

TEST_F(CacheSettingsTest, ShownTextsFollowThePlanAndMessages)
{
    // Before any plan exists, the total shows a calculating placeholder, the reclaim text shows
    // the same placeholder after its prefix, and clearing is off.
    EXPECT_EQ(m_presenter->totalText(), zh("计算中…"));
    EXPECT_EQ(m_presenter->reclaimText(), QStringLiteral("可回收 计算中…"));
    EXPECT_FALSE(m_presenter->canClear());
    EXPECT_EQ(m_presenter->statusText(), zh("尚未检查缓存"));

    CacheCleanupPlan plan;
    plan.totalBytes = 3 * GiB;
    // Test access sets the plan directly, without a scan.
    CacheMaintenanceDriverTestAccess(*m_driver).setCachePlan(plan);
    // 3 × 1,073,741,824 bytes is shown as "3 GB".
    EXPECT_EQ(m_presenter->totalText(), QStringLiteral("3 GB"));
    EXPECT_EQ(m_presenter->reclaimText(), QStringLiteral("可回收 0 字节"));
    // Zero reclaimable bytes keep clearing off, even with a nonzero total.
    EXPECT_FALSE(m_presenter->canClear());
    plan.reclaimableBytes = 1536 * 1024;
    CacheMaintenanceDriverTestAccess(*m_driver).setCachePlan(plan);
    // 1536 × 1024 = 1,572,864 bytes is shown as "1.5 MB", and any reclaimable bytes enable
    // clearing.
    EXPECT_EQ(m_presenter->reclaimText(), QStringLiteral("可回收 1.5 MB"));
    EXPECT_TRUE(m_presenter->canClear());

    // A driver error replaces the default status.
    m_driver->setCacheError(QStringLiteral("run failed"));
    EXPECT_EQ(m_presenter->statusText(), QStringLiteral("run failed"));
    // An issue then outranks the driver error.
    m_presenter->setIssue(QStringLiteral("typed wrong"));
    EXPECT_EQ(m_presenter->statusText(), QStringLiteral("typed wrong"));
}

TEST_F(CacheSettingsTest, ClearingNeedsTheConfirmation)
{
    // A 500-byte clip dated a week ago.
    const QString folder = clip(500);
    // waitForResult blocks until the preview started by start() has finished.
    waitForResult(m_presenter->start()); // the preview: plans, removes nothing
    ASSERT_TRUE(m_presenter->canClear());
    EXPECT_TRUE(QFileInfo::exists(folder));

    // requestClear only raises the confirmation.
    m_presenter->requestClear();
    EXPECT_TRUE(m_presenter->confirmClear());
    m_presenter->cancelClear();
    EXPECT_FALSE(m_presenter->confirmClear());
    // Runs the event loop for 50 ms on a condition that is never true, giving any clear that was
    // wrongly started time to delete the folder.
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(QFileInfo::exists(folder));
    // The status is still the unchecked text, so cancelling started no run.
    EXPECT_EQ(m_driver->cacheStatus(), zh("尚未检查缓存"));

    m_presenter->requestClear();
    // Only confirmClearAll starts removal. It finishes asynchronously, so the test polls until the
    // folder is gone and the driver is idle.
    m_presenter->confirmClearAll();
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(folder); }));
    EXPECT_TRUE(spinUntil([&] { return !m_driver->cacheMaintenanceBusy(); }));
    // After the clear, the plan has nothing left to reclaim.
    EXPECT_FALSE(m_presenter->canClear());
}

// The screen, rendered offscreen in both schemes for a look (PNG files under
// test-output/cache), with the controls checked against the state they show.
TEST_F(CacheSettingsTest, ScreenRendersInLightAndDark)
{
    // A 300,000-byte clip gives the plan something reclaimable, which enables the clear button.
    clip(300'000);
    // A saved id that matches no clip folder, so the clip above stays unprotected.
    m_host->saved.insert(QUuid::createUuid());
    // Both passes share one presenter and driver, so the dark pass starts from the state the light
    // pass left.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        QWidget root;
        root.setAutoFillBackground(true);
        root.setPalette(ViewEnvironment::widgetPalette(scheme));
        ViewEnvironment::setColorScheme(&root, scheme);
        auto *layout = new QVBoxLayout(&root);
        // The 24 and 10 pixel margins leave a band of root background, which the pixel check at
        // (2, 2) samples.
        layout->setContentsMargins(24, 10, 24, 10);
        auto *view = new CacheSettingsView(*m_presenter);
        layout->addWidget(view);
        // The height is the view's hint plus the 20 pixels of top and bottom margin.
        root.resize(560, view->sizeHint().height() + 20);
        root.show();
        // The test starts no scan itself; it waits until the driver has a plan and is idle, so the
        // controls show settled state.
        ASSERT_TRUE(spinUntil([&] { return m_driver->cachePlan().has_value(); }));
        ASSERT_TRUE(spinUntil([&] { return !m_driver->cacheMaintenanceBusy(); }));

        // Defaults are 4 GiB, automatic capacity cleanup on and the one-day retention choice; the
        // status keeps its unchecked text even after the plan exists.
        EXPECT_EQ(view->limitField()->text(), QStringLiteral("4"));
        EXPECT_EQ(view->unitPicker()->currentText(), QStringLiteral("GiB"));
        EXPECT_EQ(view->retentionPicker()->currentText(), zh("1 天"));
        EXPECT_TRUE(view->capacitySwitch()->isOn());
        EXPECT_FALSE(view->busyIndicator()->isVisible());
        EXPECT_TRUE(view->clearButton()->isEnabled());
        EXPECT_EQ(view->reclaimLabel()->text(), m_presenter->reclaimText());
        EXPECT_EQ(view->statusLabel()->text(), zh("尚未检查缓存"));

        // grab renders the widget tree to an image offscreen; the PNG is kept so it can be looked
        // at.
        const QImage image = root.grab().toImage();
        const QString name = QStringLiteral("cache-settings-%1.png")
                                 .arg(scheme == ColorScheme::dark ? QStringLiteral("dark")
                                                                  : QStringLiteral("light"));
        ASSERT_TRUE(image.save(renderOutputPath(QStringLiteral("cache"), name)));
        // The corner pixel must be the scheme's background, which shows that the palette took
        // effect.
        EXPECT_EQ(image.pixelColor(2, 2), ThemeColors::background(scheme));
    }
}

TEST_F(CacheSettingsTest, ViewControlsDriveThePresenter)
{
    CacheSettingsView view(*m_presenter);
    view.limitField()->setText(QStringLiteral("200.5"));
    // setText and setCurrentIndex do not emit the user signals textEdited and activated, so the
    // test emits them itself to act like a person typing and choosing.
    Q_EMIT view.limitField()->textEdited(view.limitField()->text());
    // Index 0 is MiB: the saved 210,239,488 bytes match the "200.5" MiB row of the input table.
    view.unitPicker()->setCurrentIndex(0);
    Q_EMIT view.unitPicker()->activated(0);
    view.applyButton()->click();
    EXPECT_EQ(m_driver->cachePolicy().capacityBytes, 210'239'488);
    // After saving, the field is rewritten to the saved capacity in whole MiB.
    EXPECT_EQ(view.limitField()->text(), QStringLiteral("200"));

    // Index 3 of the retention picker is the thirty-day choice; choosing it saves at once, with no
    // apply.
    view.retentionPicker()->setCurrentIndex(3);
    Q_EMIT view.retentionPicker()->activated(3);
    EXPECT_EQ(m_driver->cachePolicy().retention, CacheRetention::thirtyDays);
    // The switch saves on click and shows as off afterwards.
    view.capacitySwitch()->click();
    EXPECT_FALSE(m_driver->cachePolicy().automaticCapacityCleanup);
    EXPECT_FALSE(view.capacitySwitch()->isOn());

    // The confirmation's cancel action runs nothing.
    CacheCleanupPlan plan;
    // Any nonzero reclaimable amount enables the clear button.
    plan.reclaimableBytes = 10;
    CacheMaintenanceDriverTestAccess(*m_driver).setCachePlan(plan);
    // The button opens a confirmation instead of clearing.
    view.clearButton()->click();
    ASSERT_NE(view.confirmation(), nullptr);
    // The cancel button is found by its localized text.
    for (QAbstractButton *button : view.confirmation()->buttons()) {
        if (button->text() == zh("取消"))
            button->click();
    }
    EXPECT_FALSE(m_presenter->confirmClear());
    // The status is unchanged, so no maintenance run started.
    EXPECT_EQ(m_driver->cacheStatus(), zh("尚未检查缓存"));
}

// A screen reader names each picker by what it sets, in the language the screen is shown in,
// whatever it holds; the choice is its value. The retention picker is named by its row's title
// (read from the title itself), the unit picker by its own title.
TEST_F(CacheSettingsTest, PickersAreNamedByWhatTheySetNotByTheirChoice)
{
    // One row: the language, a pointer to the view's accessor for one picker, and the title key
    // whose translation must name that picker.
    struct Case {
        const char *language;
        QComboBox *(CacheSettingsView::*picker)() const;
        const char *title;
    };
    const Case cases[] = {
        {"zh-CN", &CacheSettingsView::unitPicker, "容量单位"},
        {"zh-CN", &CacheSettingsView::retentionPicker, "缓存保留时间"},
        {"en", &CacheSettingsView::unitPicker, "容量单位"},
        {"en", &CacheSettingsView::retentionPicker, "缓存保留时间"},
        {"ja", &CacheSettingsView::retentionPicker, "缓存保留时间"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.title);
        // Set before the view is built, so the view's texts come from this language.
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(c.language)});
        CacheSettingsView view(*m_presenter);
        QComboBox *picker = (view.*c.picker)();
        const QString title = LocalizedText(c.title).resolved();
        // For other languages the resolved title must differ from the key, so the name checks
        // below cannot pass on an untranslated key.
        if (std::string_view(c.language) != "zh-CN") {
            ASSERT_NE(title, QString::fromUtf8(c.title)); // a translation, not the key
        }
        QAccessibleInterface *made = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->role(), QAccessible::ComboBox);
        // The combo box exposes exactly one child, its list view.
        ASSERT_EQ(made->childCount(), 1);
        QAccessibleInterface *list = made->child(0);
        EXPECT_EQ(list->object(), picker->view());
        for (int index = 0; index < picker->count(); ++index) {
            // Every choice is tried: the name stays the title, while the value follows the current
            // choice.
            picker->setCurrentIndex(index);
            EXPECT_EQ(made->text(QAccessible::Name).toStdString(), title.toStdString()) << index;
            EXPECT_EQ(made->text(QAccessible::Value).toStdString(),
                      picker->itemText(index).toStdString());
            // The choice is the one selected row of its list, also while the list is closed, and
            // none of its rows says it has the focus then.
            QStringList selected;
            for (int row = 0; row < list->childCount(); ++row) {
                const QAccessible::State state = list->child(row)->state();
                if (state.selected)
                    selected << list->child(row)->text(QAccessible::Name);
                EXPECT_FALSE(state.focused) << row;
            }
            EXPECT_EQ(selected, QStringList{picker->itemText(index)}) << index;
        }
        // It still opens its list for a screen reader.
        EXPECT_TRUE(made->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
    }
    // Whatever names the retention row is what names its picker.
    CacheSettingsView view(*m_presenter);
    // Relabels the row title whose buddy is the retention picker; the picker's accessible name
    // must follow the new text.
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->buddy() == view.retentionPicker())
            label->setText(QStringLiteral("Retention"));
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(view.retentionPicker())->text(QAccessible::Name),
        QStringLiteral("Retention"));
}
