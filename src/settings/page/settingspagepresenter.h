#pragma once

#include "settings/page/settingspageports.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace wm {

class Preferences;

// The settings page's rules, without widgets: the account card, the appearance, launch at
// login, instant relay and device rows of "外观与同步", the storage figures and version of
// "存储与支持", which sheet is open, and the storage measurement (one at a time; the page's
// appearance and every sheet's close start one). The history sync rows and the cache settings
// have presenters of their own.
class SettingsPagePresenter : public QObject {
    Q_OBJECT
public:
    enum class SettingsSheet { help, feedback, account, support, background, icon, palette, shortcuts };
    static std::optional<SettingsSheet> sheetFromRawValue(const QString &raw);
    static QString rawValue(SettingsSheet sheet);

    struct Ports {
        SettingsReceiverPort *receiver = nullptr; // required
        SettingsLoginPort *login = nullptr;       // required
        SettingsProfilePort *profile = nullptr;   // none: nobody is signed in
        StorageMeasurer measureStorage;           // required
        std::shared_ptr<Preferences> preferences; // required: the "appearance" preference
        std::optional<QString> shortVersion;
        std::optional<QString> buildNumber;
    };
    explicit SettingsPagePresenter(Ports ports, QObject *parent = nullptr);

    // Account card.
    QString accountName() const;
    QString accountHandle() const;

    // Appearance: "system", "light" or "dark"; a stored value that is none of these reads
    // "system" and stays as it is until a choice.
    QString appearance() const;
    void setAppearance(const QString &value);

    // Launch at login.
    bool launchAtLoginOn() const;
    bool launchAtLoginEnabled() const;
    void setLaunchAtLogin(bool on);
    QString loginStatusLine() const;
    bool loginSpinner() const;
    bool showsApprovalButtons() const;
    bool cancelApprovalEnabled() const;
    void cancelApproval();
    void openLoginSystemSettings();

    // Instant relay: never disabled.
    bool instantRelayOn() const;
    void setInstantRelay(bool on);
    QString recordingStatus() const;

    // Device connection.
    bool deviceSwitchOn() const;
    bool deviceSwitchEnabled() const;
    void setDeviceConnection(bool on);
    QString deviceLinkTitle() const;
    void openDeviceLink();

    // Storage figures.
    QString historyCountText() const;
    QString vaultBytesText() const;
    QString downloadedBytesText() const;
    QString pendingUploadBytesText() const;
    const std::optional<QString> &storageError() const { return m_storageError; }
    bool loadingStorage() const { return m_loadingStorage; }
    bool retryEnabled() const { return !m_loadingStorage; }
    QString versionText() const;

    // One measurement; a call while one runs is dropped.
    void loadStorageUsage();
    // The page appeared: the login item's status is read again, then storage is measured.
    void appeared();

    // Sheets: an opener sets the case; the sheet's end, however it happens, clears it and
    // measures storage again.
    const std::optional<SettingsSheet> &sheet() const { return m_sheet; }
    void openSheet(SettingsSheet sheet);
    void sheetClosed();

Q_SIGNALS:
    void changed();
    void sheetRequested(wm::SettingsPagePresenter::SettingsSheet sheet);

private:
    QString byteCountText(std::optional<qint64> bytes) const;

    Ports m_p;
    std::optional<LocalStorageUsage> m_usage;
    std::optional<QString> m_storageError;
    bool m_loadingStorage = false;
    std::optional<SettingsSheet> m_sheet;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wm
