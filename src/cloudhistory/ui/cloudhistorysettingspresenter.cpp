/*
 * Turns the sync and the stored folder into the values and actions of the history sync rows. The
 * sync reaches the presenter through a CloudHistorySwitch: the first constructor wraps a
 * CloudHistorySync in a private adapter and hands it to the second, which wires up the signals.
 * Reads go straight to the switch and the preferences, so the only thing kept is the last
 * refused-switch issue. `changed` fires when the switch reports a change, when the folder key
 * changes, and after every switch request.
 */
#include "cloudhistory/ui/cloudhistorysettingspresenter.h"

#include "cloudhistory/cloudhistorysync.h"
#include "cloudhistory/foldercloudatabase.h"
#include "platform/preferences.h"

namespace wm {

namespace {

// The application's sync as the rows see it.
class SyncSwitch : public CloudHistorySwitch {
public:
    explicit SyncSwitch(CloudHistorySync &sync) : m_sync(sync)
    {
        // Each of the three sync signals is forwarded as the one `changed`, so the presenter needs
        // a single connection to follow them all.
        for (auto signal : {&CloudHistorySync::enabledChanged, &CloudHistorySync::statusChanged,
                            &CloudHistorySync::isSyncingChanged})
            connect(&m_sync, signal, this, &CloudHistorySwitch::changed);
    }
    bool enabled() const override { return m_sync.enabled(); }
    QString status() const override { return m_sync.status(); }
    bool isSyncing() const override { return m_sync.isSyncing(); }
    void setEnabled(bool value) override { m_sync.setEnabled(value); }

private:
    CloudHistorySync &m_sync;
};

} // namespace

CloudHistorySettingsPresenter::CloudHistorySettingsPresenter(
    CloudHistorySync &sync, std::shared_ptr<Preferences> preferences,
    std::function<void()> startPass, QObject *parent)
    : CloudHistorySettingsPresenter(*new SyncSwitch(sync), std::move(preferences),
                                    std::move(startPass), parent)
{
    m_sync.setParent(this); // the adapter made above lives as long as the presenter
}

CloudHistorySettingsPresenter::CloudHistorySettingsPresenter(
    CloudHistorySwitch &sync, std::shared_ptr<Preferences> preferences,
    std::function<void()> startPass, QObject *parent)
    : QObject(parent), m_sync(sync), m_preferences(std::move(preferences)),
      m_startPass(std::move(startPass))
{
    connect(&m_sync, &CloudHistorySwitch::changed, this, &CloudHistorySettingsPresenter::changed);
    // Only the folder key counts here; changes to other preferences don't redraw the rows.
    connect(m_preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(FolderCloudDatabase::folderKey))
            Q_EMIT changed();
    });
}

bool CloudHistorySettingsPresenter::switchOn() const
{
    return m_sync.enabled();
}

QString CloudHistorySettingsPresenter::statusText() const
{
    return m_sync.status();
}

bool CloudHistorySettingsPresenter::isSyncing() const
{
    return m_sync.isSyncing();
}

QString CloudHistorySettingsPresenter::folder() const
{
    return m_preferences->stringValue(QLatin1String(FolderCloudDatabase::folderKey))
        .value_or(QString());
}

void CloudHistorySettingsPresenter::setCloudHistoryEnabled(bool value)
{
    m_sync.setEnabled(value);
    // Reading enabled() back shows whether the request took. For example, asking for on while the
    // sync stays off stores the sync's status as the issue and raises it, and no pass starts
    // below.
    if (m_sync.enabled() != value) {
        m_syncIssue = m_sync.status();
        Q_EMIT syncIssueRaised(*m_syncIssue);
    }
    if (m_sync.enabled() && m_startPass)
        m_startPass();
    // Emitted even when the sync reported nothing, so a refused switch returns to the sync's
    // value.
    Q_EMIT changed();
}

void CloudHistorySettingsPresenter::syncNow()
{
    if (canSyncNow() && m_startPass)
        m_startPass();
}

void CloudHistorySettingsPresenter::chooseFolder(const QString &path)
{
    m_preferences->setString(QLatin1String(FolderCloudDatabase::folderKey), path);
}

void CloudHistorySettingsPresenter::clearSyncIssue()
{
    m_syncIssue.reset();
}

} // namespace wm

#include "moc_cloudhistorysettingspresenter.cpp"
