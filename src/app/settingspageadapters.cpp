/*
 * Adapts the application's own objects to the port interfaces of the settings page and the sharing
 * sheet. Each adapter holds a reference to one model or access object and forwards every query and
 * command to it unchanged. It also re-emits that object's change signals as the port's single
 * `changed` signal, so the page reloads all its values from the getters. The adapters own nothing,
 * so each wrapped object must outlive its adapter.
 */
#include "app/settingspageadapters.h"

#include "app/pairing/autostartaccess.h"
#include "app/pairing/sharingaccountaccess.h"
#include "receiver/receivermodel.h"
#include "sharing/sharingmodel.h"

namespace wm {

ReceiverSettingsPort::ReceiverSettingsPort(ReceiverModel &model, QObject *parent)
    : SettingsReceiverPort(parent), m_model(model)
{
    // Any of these five model signals means some port value may differ. All of them fan into one
    // `changed`, and the page rereads every getter rather than tracking which value moved.
    for (auto signal : {&ReceiverModel::clipsChanged, &ReceiverModel::configurationChanged,
                        &ReceiverModel::pausedChanged,
                        &ReceiverModel::clipboardRecordingEnabledChanged,
                        &ReceiverModel::recordingStatusChanged})
        connect(&m_model, signal, this, &SettingsReceiverPort::changed);
}

int ReceiverSettingsPort::clipCount() const
{
    // Counts the model's current clips; the size type is narrowed to int to fit the port's
    // signature.
    return int(m_model.clips().size());
}

bool ReceiverSettingsPort::clipboardRecordingEnabled() const
{
    return m_model.clipboardRecordingEnabled();
}

QString ReceiverSettingsPort::recordingStatus() const
{
    return m_model.recordingStatus();
}

bool ReceiverSettingsPort::isPaired() const
{
    return m_model.isPaired();
}

bool ReceiverSettingsPort::paused() const
{
    return m_model.paused();
}

void ReceiverSettingsPort::setClipboardRecording(bool on)
{
    m_model.setClipboardRecording(on);
}

void ReceiverSettingsPort::togglePaused()
{
    m_model.togglePaused();
}

void ReceiverSettingsPort::openConnectionSettings()
{
    m_model.openConnectionSettings();
}

void ReceiverSettingsPort::showDevicesSection()
{
    // Switches the model to a section given by its name string, not by an enum value.
    m_model.setSection(QStringLiteral("设备"));
}

AutostartSettingsPort::AutostartSettingsPort(AutostartAccess &access, QObject *parent)
    : SettingsLoginPort(parent), m_access(access)
{
    connect(&m_access, &AutostartAccess::changed, this, &SettingsLoginPort::changed);
}

bool AutostartSettingsPort::isEnabled() const
{
    return m_access.isEnabled();
}

bool AutostartSettingsPort::isAwaitingApproval() const
{
    return m_access.isAwaitingApproval();
}

bool AutostartSettingsPort::busy() const
{
    return m_access.busy();
}

std::optional<QString> AutostartSettingsPort::error() const
{
    return m_access.error();
}

QString AutostartSettingsPort::statusText() const
{
    return m_access.statusText();
}

void AutostartSettingsPort::refresh()
{
    m_access.refresh();
}

void AutostartSettingsPort::setEnabled(bool on)
{
    m_access.setEnabled(on);
}

void AutostartSettingsPort::openSystemSettings()
{
    m_access.openSystemSettings();
}

SharingProfilePort::SharingProfilePort(SharingModel &model, QObject *parent)
    : SettingsProfilePort(parent), m_model(model)
{
    // Only profile changes matter to this port; no other sharing model signal is forwarded.
    connect(&m_model, &SharingModel::profileChanged, this, &SettingsProfilePort::changed);
}

std::optional<SettingsProfilePort::Names> SharingProfilePort::profile() const
{
    // Converts the model's optional user into the port's own name pair, so the settings page never
    // sees SharingUser. A signed-out model with no profile yields nullopt.
    const std::optional<SharingUser> &user = m_model.profile();
    if (!user)
        return std::nullopt;
    return Names{user->username, user->displayName};
}


SharingLoginAdapter::SharingLoginAdapter(SharingAccountAccess &account, QObject *parent)
    : SharingLoginPort(parent), m_account(account)
{
    connect(&m_account, &SharingAccountAccess::changed, this, &SharingLoginPort::changed);
}

bool SharingLoginAdapter::linked() const
{
    return m_account.bindingLinked();
}

std::optional<QString> SharingLoginAdapter::email() const
{
    return m_account.bindingEmail();
}

QCoro::Task<> SharingLoginAdapter::refreshConfiguration()
{
    // Returns the account's task itself, so awaiting this adapter waits for the account's refresh
    // and receives any exception it throws.
    return m_account.refreshConfiguration();
}

} // namespace wm

#include "moc_settingspageadapters.cpp"
