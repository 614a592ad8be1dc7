#pragma once

#include "platform/sharemenu.h"
#include "sharing/ui/accountscreenmodel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace wm {

struct PasteboardBundle;

// Sign in with Apple is built only with the CMake option WM_APPLE_SIGN_IN (off on Linux, where
// no provider exists): without it the screen shows no Apple button, divider or add-Apple section.
bool appleSignInEnabledInBuild();

// Sign in with Apple as the account screen sees it: one authorization at a time, answered once.
class AppleSignInProvider {
public:
    struct Result {
        enum class Outcome { Authorized, Cancelled, Failed };
        Outcome outcome = Outcome::Failed;
        QByteArray identityToken; // Authorized: the token's bytes as received
    };
    virtual ~AppleSignInProvider() = default;
    // `nonceHash` is the SHA-256 hex of the raw nonce; the request asks for e-mail and name.
    virtual void authorize(const QString &nonceHash, std::function<void(Result)> completion) = 0;
};

// The account screen "账户与安全" without widgets: the typed fields, the card and header for
// the account's state, the rules that enable each control, and the operations, each ending in
// one call of the account model whose outcome lands in `feedback` (success) or `issue` (the
// alert "账户操作未完成"). Main thread only; `changed` follows every change of what it shows.
class AccountAccessPresenter : public QObject {
    Q_OBJECT
public:
    enum class Mode { SignIn, Register, Reset };
    enum class Operation {
        SignIn,
        Register,
        Reset,
        ResendVerification,
        VerifyEmail,
        ResendPendingVerification,
        Recover,
        Delete,
        ResumeDeletion,
    };
    enum class Card {
        PendingDeletion,
        Verification,
        Recovery,
        Management,
        Loading,
        SignIn,
        Unavailable
    };
    struct Header {
        QString title;
        QString subtitle;
        bool operator==(const Header &) const = default;
    };

    struct Collaborators {
        AccountScreenModel *model = nullptr;
        // Writes the clipboard (ConcealedClipboard::textBundle for the recovery code).
        std::function<bool(const PasteboardBundle &)> writeClipboard;
        platform::ShareMenuOpener share;
        // Present and enabled only where Sign in with Apple exists (the WM_APPLE_SIGN_IN build).
        AppleSignInProvider *apple = nullptr;
        bool appleSignInEnabled = false;
    };

    explicit AccountAccessPresenter(Collaborators collaborators, QObject *parent = nullptr);

    // Input rules.
    static bool isValidEmail(const QString &email);
    static bool isValidPassword(const QString &password);
    static bool isValidRecoveryCode(const QString &code);
    // At least 12 user-perceived characters and the confirmation canonically equal.
    static bool isValidNewPassword(const QString &password, const QString &confirmation);

    AccountScreenModel::State modelState() const { return m_model.state(); }
    bool isIdle() const;
    bool isLinked() const;
    bool isAppleSignInAvailable() const;
    Card card() const;
    Header header() const;
    bool showsFootnote() const;
    // The sign-in area: the Apple button, the divider "或使用邮箱" and the e-mail form.
    bool showsAppleButton() const;
    bool showsDivider() const;
    bool showsCredentialsForm() const;
    bool showsAppleLinkSection() const;
    // The deletion card asks for the password again (the service turned the token down).
    bool deletionAsksForPassword() const;

    // What the controls may start.
    bool primaryEnabled() const;
    bool resendVerificationEnabled() const;
    bool deleteFormEnabled() const;
    bool recoverEnabled() const;
    bool resumeDeletionEnabled() const;
    bool appleLinkEnabled() const;
    QString primaryTitle() const;

    Mode mode() const { return m_mode; }
    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    const QString &confirmation() const { return m_confirmation; }
    const QString &recoveryInput() const { return m_recoveryInput; }
    const QString &appleLinkPassword() const { return m_appleLinkPassword; }
    bool showsRecoveryCode() const { return m_showsRecoveryCode; }
    bool copiedRecoveryCode() const { return m_copiedRecoveryCode; }
    bool working() const { return m_working; }
    const std::optional<QString> &feedback() const { return m_feedback; }
    const std::optional<QString> &issue() const { return m_issue; }
    bool confirmsSignOut() const { return m_confirmsSignOut; }
    bool confirmsDeletion() const { return m_confirmsDeletion; }
    bool showsAppleLink() const { return m_showsAppleLink; }
    bool agreesToAppleLink() const { return m_agreesToAppleLink; }
    bool appleAuthorizing() const { return m_appleAuthorizing; }

    void setEmail(const QString &text);
    void setPassword(const QString &text);
    void setConfirmation(const QString &text);
    void setRecoveryInput(const QString &text);
    void setAppleLinkPassword(const QString &text);
    void setShowsRecoveryCode(bool shown);
    void setShowsAppleLink(bool shown);
    void toggleAppleLinkConsent();
    void setConfirmsSignOut(bool shown);
    void setConfirmsDeletion(bool shown);
    void clearIssue();

    // Starts an operation when the screen is idle (else nothing); completes when the model
    // call and its outcome are applied.
    QCoro::Task<> run(Operation operation);
    void switchMode(Mode mode);
    void performSignOut();
    // Refused (false) while an operation or an Apple request runs; otherwise forgets the
    // pending login and verification, empties the secrets and asks to be dismissed.
    bool close();
    void copyRecoveryCode();
    void shareRecoveryCode(QObject *anchor);
    // "使用其他邮箱" on the verification card; "返回登录" on the recovery card; "重新登录".
    void useOtherEmail();
    void leaveRecovery();
    void reauthenticate();
    // "重新检查" on the unavailable card.
    QCoro::Task<> retryConfiguration();
    void startAppleSignIn(bool linking);
    void handleAppleAuthorization(const AppleSignInProvider::Result &result);

    // Life-cycle hooks of the screen.
    QCoro::Task<> appeared();
    void becameActive();
    void disappeared();

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    QCoro::Task<> perform(Operation operation);
    QCoro::Task<> runApple(QString token, QString nonce, bool linking, QString email,
                           QString password);
    void modelChanged();
    void finishSuccess(const AccountScreenModel::State &s);
    void touch() { Q_EMIT changed(); }

    AccountScreenModel &m_model;
    Collaborators m_collaborators;

    Mode m_mode = Mode::SignIn;
    QString m_email;
    QString m_password;
    QString m_confirmation;
    QString m_recoveryInput;
    bool m_showsRecoveryCode = false;
    bool m_copiedRecoveryCode = false;
    bool m_working = false;
    std::optional<QString> m_feedback;
    std::optional<QString> m_issue;
    bool m_confirmsSignOut = false;
    bool m_confirmsDeletion = false;
    bool m_showsAppleLink = false;
    bool m_agreesToAppleLink = false;
    QString m_appleLinkPassword;
    bool m_appleAuthorizing = false;
    std::optional<QString> m_appleNonce;
    bool m_appleLinkRequested = false;
    std::optional<QString> m_appleExpectedIdentityID;
    std::optional<QString> m_lastProfileID;
};

} // namespace wm
