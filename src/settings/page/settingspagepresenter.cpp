/*
 * Drives the settings page from its ports. It forwards reads and writes to the receiver, login and
 * profile ports and to the preferences, and relays their change signals as one `changed`. It also
 * keeps its own state: the last storage usage and error, whether a measurement runs, and which
 * sheet is open; it emits `changed` after changing any of it. appeared() refreshes the login state
 * and starts a measurement, and closing a sheet starts another.
 */
#include "settings/page/settingspagepresenter.h"

#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "platform/preferences.h"
#include "settings/appversion.h"
#include "settings/systemappearance.h"

namespace wm {

namespace {

// Both lookups scan this table, so a sheet missing from it gets empty text, and unknown text gives
// nullopt.
constexpr std::pair<SettingsPagePresenter::SettingsSheet, const char *> rawValues[] = {
    {SettingsPagePresenter::SettingsSheet::help, "help"},
    {SettingsPagePresenter::SettingsSheet::feedback, "feedback"},
    {SettingsPagePresenter::SettingsSheet::account, "account"},
    {SettingsPagePresenter::SettingsSheet::support, "support"},
    {SettingsPagePresenter::SettingsSheet::background, "background"},
    {SettingsPagePresenter::SettingsSheet::icon, "icon"},
    {SettingsPagePresenter::SettingsSheet::palette, "palette"},
    {SettingsPagePresenter::SettingsSheet::shortcuts, "shortcuts"},
};

} // namespace

std::optional<SettingsPagePresenter::SettingsSheet>
SettingsPagePresenter::sheetFromRawValue(const QString &raw)
{
    for (const auto &[sheet, name] : rawValues)
        if (raw == QLatin1String(name))
            return sheet;
    return std::nullopt;
}

QString SettingsPagePresenter::rawValue(SettingsSheet sheet)
{
    for (const auto &[value, name] : rawValues)
        if (value == sheet)
            return QString::fromLatin1(name);
    return {};
}

// `profile` may be null and is checked before every use; receiver, login and preferences are used
// without a check.
SettingsPagePresenter::SettingsPagePresenter(Ports ports, QObject *parent)
    : QObject(parent), m_p(std::move(ports))
{
    connect(m_p.receiver, &SettingsReceiverPort::changed, this, &SettingsPagePresenter::changed);
    connect(m_p.login, &SettingsLoginPort::changed, this, &SettingsPagePresenter::changed);
    if (m_p.profile)
        connect(m_p.profile, &SettingsProfilePort::changed, this, &SettingsPagePresenter::changed);
    // Only the appearance key counts here; changes to any other preference key are ignored.
    connect(m_p.preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == SystemAppearance::preferenceKey())
            Q_EMIT changed();
    });
}

QString SettingsPagePresenter::accountName() const
{
    // A signed-in user's empty display name is returned as it is, not replaced by the placeholder.
    if (const auto names = m_p.profile ? m_p.profile->profile() : std::nullopt)
        return names->displayName; // kept even when empty
    return tr8("我的空间");
}

QString SettingsPagePresenter::accountHandle() const
{
    // For example, username "wren" gives "@wren".
    if (const auto names = m_p.profile ? m_p.profile->profile() : std::nullopt)
        return QStringLiteral("@") + names->username;
    return tr8("设备、文件与账户");
}

QString SettingsPagePresenter::appearance() const
{
    const QString stored =
        m_p.preferences->stringValue(SystemAppearance::preferenceKey()).value_or(QString());
    // An absent key or any other stored text reads as "system".
    if (stored == QLatin1String("light") || stored == QLatin1String("dark"))
        return stored;
    return QStringLiteral("system");
}

void SettingsPagePresenter::setAppearance(const QString &value)
{
    // Unknown values are dropped without a write. "system" is stored as text and does not remove
    // the key.
    if (value != QLatin1String("system") && value != QLatin1String("light") &&
        value != QLatin1String("dark"))
        return;
    m_p.preferences->setString(SystemAppearance::preferenceKey(), value);
}

bool SettingsPagePresenter::launchAtLoginOn() const
{
    return m_p.login->isEnabled();
}

bool SettingsPagePresenter::launchAtLoginEnabled() const
{
    // The switch is locked while a change is running or while the system still awaits approval.
    return !m_p.login->busy() && !m_p.login->isAwaitingApproval();
}

void SettingsPagePresenter::setLaunchAtLogin(bool on)
{
    m_p.login->setEnabled(on);
}

QString SettingsPagePresenter::loginStatusLine() const
{
    // A pending error replaces the normal status text.
    return m_p.login->error().value_or(m_p.login->statusText());
}

bool SettingsPagePresenter::loginSpinner() const
{
    return m_p.login->busy();
}

bool SettingsPagePresenter::showsApprovalButtons() const
{
    return m_p.login->isAwaitingApproval();
}

bool SettingsPagePresenter::cancelApprovalEnabled() const
{
    return !m_p.login->busy();
}

// Cancelling the approval is the same as turning launch at login off.
void SettingsPagePresenter::cancelApproval()
{
    m_p.login->setEnabled(false);
}

void SettingsPagePresenter::openLoginSystemSettings()
{
    m_p.login->openSystemSettings();
}

bool SettingsPagePresenter::instantRelayOn() const
{
    return m_p.receiver->clipboardRecordingEnabled();
}

void SettingsPagePresenter::setInstantRelay(bool on)
{
    m_p.receiver->setClipboardRecording(on);
}

QString SettingsPagePresenter::recordingStatus() const
{
    return m_p.receiver->recordingStatus();
}

bool SettingsPagePresenter::deviceSwitchOn() const
{
    // An unpaired receiver always shows off, and its switch is disabled.
    return m_p.receiver->isPaired() && !m_p.receiver->paused();
}

bool SettingsPagePresenter::deviceSwitchEnabled() const
{
    return m_p.receiver->isPaired();
}

void SettingsPagePresenter::setDeviceConnection(bool on)
{
    // Only a change against the model flips it: on while paused resumes, off while running
    // pauses; a value that already agrees calls nothing.
    if (!m_p.receiver->isPaired())
        return;
    // Here `on` equals `paused` exactly when the two disagree. For example, on = true with paused
    // = true toggles to resume, and on = true with paused = false calls nothing.
    if (on == m_p.receiver->paused())
        m_p.receiver->togglePaused();
}

QString SettingsPagePresenter::deviceLinkTitle() const
{
    return m_p.receiver->isPaired() ? tr8("管理设备连接") : tr8("连接设备");
}

void SettingsPagePresenter::openDeviceLink()
{
    // Decided at the click.
    if (m_p.receiver->isPaired())
        m_p.receiver->openConnectionSettings();
    else
        m_p.receiver->showDevicesSection();
}

QString SettingsPagePresenter::historyCountText() const
{
    // For example, 12 clips give "12 条" before localization.
    return LocalizedText(QStringLiteral("{{0}} 条"), {QString::number(m_p.receiver->clipCount())})
        .resolved();
}

QString SettingsPagePresenter::byteCountText(std::optional<qint64> bytes) const
{
    // A known figure always wins, even after a later failure. With no figure, a failure shows a
    // dash and a running or pending measurement shows "计算中…".
    if (bytes)
        return formatFileByteCount(*bytes);
    if (m_storageError)
        return QStringLiteral("—");
    return tr8("计算中…");
}

QString SettingsPagePresenter::vaultBytesText() const
{
    return byteCountText(m_usage ? std::optional<qint64>(m_usage->vaultBytes) : std::nullopt);
}

QString SettingsPagePresenter::downloadedBytesText() const
{
    return byteCountText(m_usage ? std::optional<qint64>(m_usage->downloadedBytes) : std::nullopt);
}

QString SettingsPagePresenter::pendingUploadBytesText() const
{
    return byteCountText(m_usage ? std::optional<qint64>(m_usage->pendingUploadBytes)
                                 : std::nullopt);
}

QString SettingsPagePresenter::versionText() const
{
    // Each part the build left out shows as a dash.
    return AppVersion::text(m_p.shortVersion, m_p.buildNumber, QStringLiteral("—"));
}

void SettingsPagePresenter::loadStorageUsage()
{
    if (m_loadingStorage)
        return; // one at a time: this trigger is dropped
    // The flag is set and `changed` emitted before measuring starts, so the view can show the
    // loading state.
    m_loadingStorage = true;
    Q_EMIT changed();
    // `alive` is a weak copy of the presenter's own shared flag. It expires with the presenter, so
    // a late result never touches a destroyed object.
    std::weak_ptr<bool> alive = m_alive;
    m_p.measureStorage([this, alive](StorageMeasurementResult result) {
        if (alive.expired())
            return; // the page went away meanwhile
        if (result.usage) {
            m_usage = result.usage;
            m_storageError.reset();
        } else {
            m_storageError = result.error; // earlier figures stay
        }
        // The flag is cleared on success and on failure alike, so the next trigger can measure
        // again.
        m_loadingStorage = false;
        Q_EMIT changed();
    });
}

void SettingsPagePresenter::appeared()
{
    // The login state is refreshed first, and then a storage measurement starts unless one is
    // already running.
    m_p.login->refresh();
    loadStorageUsage();
}

void SettingsPagePresenter::openSheet(SettingsSheet sheet)
{
    // A request while another sheet is open is dropped without any signal.
    if (m_sheet)
        return; // one sheet at a time
    m_sheet = sheet;
    Q_EMIT changed();
    // `changed` comes before `sheetRequested`, so state readers already see the open sheet when
    // the request arrives.
    Q_EMIT sheetRequested(sheet);
}

void SettingsPagePresenter::sheetClosed()
{
    m_sheet.reset();
    Q_EMIT changed();
    // Every close starts a new measurement, which is dropped if one is still running.
    loadStorageUsage();
}

} // namespace wm

#include "moc_settingspagepresenter.cpp"
