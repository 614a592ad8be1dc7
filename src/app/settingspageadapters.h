/*
 * Declares four thin adapters that let the settings page and the sharing account sheet reach the
 * receiver model, autostart access, sharing model and sharing account through their port
 * interfaces. Each adapter keeps a plain reference to the object it wraps and overrides the port's
 * virtuals one for one.
 */
#pragma once

#include "settings/page/settingspageports.h"
#include "sharing/screens/sharingaccountports.h"
#include "sharing/screens/sharingidentityadapter.h"

namespace wm {

// Forward declarations are enough here, because the adapters only store references to these types.
class AutostartAccess;
class ReceiverModel;
class SharingAccountAccess;
class SharingModel;

// The settings page's ports over the application's own models.
class ReceiverSettingsPort : public SettingsReceiverPort {
    Q_OBJECT
public:
    explicit ReceiverSettingsPort(ReceiverModel &model, QObject *parent = nullptr);
    int clipCount() const override;
    bool clipboardRecordingEnabled() const override;
    QString recordingStatus() const override;
    bool isPaired() const override;
    bool paused() const override;
    void setClipboardRecording(bool on) override;
    void togglePaused() override;
    void openConnectionSettings() override;
    void showDevicesSection() override;

private:
    // Not owned; the model must stay alive for as long as this port does.
    ReceiverModel &m_model;
};

// Despite the base's name, every value of this port comes from autostart access: the enabled
// state, approval, busy flag, error and status text.
class AutostartSettingsPort : public SettingsLoginPort {
    Q_OBJECT
public:
    explicit AutostartSettingsPort(AutostartAccess &access, QObject *parent = nullptr);
    bool isEnabled() const override;
    bool isAwaitingApproval() const override;
    bool busy() const override;
    std::optional<QString> error() const override;
    QString statusText() const override;
    void refresh() override;
    void setEnabled(bool on) override;
    void openSystemSettings() override;

private:
    AutostartAccess &m_access;
};

class SharingProfilePort : public SettingsProfilePort {
    Q_OBJECT
public:
    explicit SharingProfilePort(SharingModel &model, QObject *parent = nullptr);
    std::optional<Names> profile() const override;

private:
    // Not owned; the profile is read again on each profile() call.
    SharingModel &m_model;
};

// The sharing account sheet's login port over the sharing account.
class SharingLoginAdapter : public SharingLoginPort {
    Q_OBJECT
public:
    explicit SharingLoginAdapter(SharingAccountAccess &account, QObject *parent = nullptr);
    bool linked() const override;
    std::optional<QString> email() const override;
    QCoro::Task<> refreshConfiguration() override;

private:
    SharingAccountAccess &m_account;
};

} // namespace wm
