#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class GuestWelcomePresenter;
class SharingIdentityPort;
class SharingLoginPort;

// The sheet "账户与安全": the login row (its texts follow the binding; it always opens the account
// screen), the profile's two names (filled once, from the profile at construction), saving
// them, deleting an account bound to no login, and without a profile the guest welcome panel.
// A save, a deletion or a creation that succeeds closes the sheet (`closeRequested`); while
// one runs the sheet cannot be closed.
class AccountSettingsPresenter : public QObject {
    Q_OBJECT
public:
    AccountSettingsPresenter(SharingIdentityPort &sharing, SharingLoginPort &login,
                             QObject *parent = nullptr);
    ~AccountSettingsPresenter() override;

    GuestWelcomePresenter &welcome() const { return *m_welcome; }

    // The login row.
    QString loginHeadline() const;
    QString loginSubtitle() const;

    // The profile area: the form with a profile, the welcome panel without.
    bool hasProfile() const;
    const QString &username() const { return m_username; }
    const QString &displayName() const { return m_displayName; }
    void setUsername(const QString &text);
    void setDisplayName(const QString &text);
    bool formEnabled() const;

    const std::optional<QString> &accountError() const { return m_accountError; }

    // The action bar.
    bool deleteVisible() const;
    bool deleteEnabled() const;
    bool showsProgress() const;
    bool saveEnabled() const;

    bool submitting() const { return m_submitting; }
    bool deleting() const { return m_deleting; }
    bool canDismiss() const { return !m_submitting && !m_deleting; }
    // The delete confirmation is being asked.
    bool confirmingDelete() const { return m_confirmDelete; }

    // The sheet is on screen: the account configuration is fetched once.
    void appeared();
    void openLogin();
    void save();
    void requestDelete();
    void confirmDelete();
    void cancelDelete();

Q_SIGNALS:
    void changed();
    // Present the account screen.
    void loginRequested();
    void closeRequested();

private:
    void setSubmitting(bool on);
    void saveEnded(bool ran);
    void deleteEnded();

    SharingIdentityPort &m_sharing;
    SharingLoginPort &m_login;
    GuestWelcomePresenter *m_welcome;
    QString m_username;
    QString m_displayName;
    bool m_submitting = false;
    bool m_deleting = false;
    bool m_confirmDelete = false;
    bool m_refreshed = false;
    std::optional<QString> m_accountError;
};

} // namespace wm
