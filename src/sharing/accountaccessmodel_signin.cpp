// Sign-in, verification, Sign in with Apple and recovery of the sharing account: from a login
// at the identity service to a sharing identity on this computer that the sharing service knows
// to belong to that login.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/accountrecovery.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingmodel.h"

namespace wm {

namespace {

// Rethrows the stored exception only to inspect it and returns whether it is a SharingAPIError
// whose code equals the given text. Every other exception, of any type, gives false, so the caller
// can rethrow it unchanged.
bool refusedWith(const std::exception_ptr &failure, const char *code)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SharingAPIError &error) {
        return error.code() == QLatin1String(code);
    } catch (...) {
        return false;
    }
}

// Ends the sharing model's account operation on every way out of a scope.
struct AccountOperationFrame {
    // Held by reference, so the SharingModel must outlive the frame. Inside a coroutine the frame
    // lives across awaits, and its destructor runs on co_return and when an exception leaves the
    // scope.
    SharingModel &sharing;
    ~AccountOperationFrame() { sharing.clearBusy(); }
};

} // namespace

// Posts {"idToken": …} to the given path through an API made with an empty bearer token and
// returns the raw reply body. Errors of makeAPI or send pass on to the caller.
QCoro::Task<QByteArray> AccountAccessModel::postIDToken(QString path, QString idToken) const
{
    // Identified by the ID token in the body alone: an empty bearer token.
    const SharingAPI anonymous = m_collaborators.makeAPI(QString());
    QJsonObject request;
    request.insert(QLatin1String("idToken"), idToken);
    QByteArray method("POST");
    co_return co_await anonymous.send(std::move(method), std::move(path), std::move(request));
}

// Records a bound account: it stores the binding, marks the session active and clears the
// reauthentication flag, which publish announces through its change signal.
void AccountAccessModel::markBound(const AccountBinding &binding)
{
    setBinding(binding);
    setSession(true);
    publish(m_isReauthenticating, false, &AccountAccessModel::isReauthenticatingChanged);
}

// Password sign-in of an existing account (authenticate is asked not to create one), followed by
// bindLogin. The whole body runs under runGuarded.
QCoro::Task<> AccountAccessModel::signIn(QString email, QString password)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, email, password]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        const AccountLogin login = co_await identity.authenticate(email, password, false);
        std::exception_ptr failure;
        try {
            co_await bindLogin(login);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        // Only the service's "account_email_verification_required" refusal turns into the
        // verification flow with this login and e-mail. Every other failure is rethrown as it was.
        if (!refusedWith(failure, "account_email_verification_required"))
            std::rethrow_exception(failure);
        // Checked again after the awaits, before any verification state is written.
        ensureCurrent();
        beginVerification(login, email);
        setMessage(tr8("请先验证邮箱，再继续登录。"));
    };
    co_await runGuarded(std::move(body));
}

// Turns an identity-service login into a bound sharing identity, with auth/recover deciding the
// path. "account_not_linked" sends the local identity to be linked to this login. A reply restores
// the identity without asking when a stored recovery state holds the code for this login and
// project; otherwise it leaves the reply pending for recover().
QCoro::Task<> AccountAccessModel::bindLogin(AccountLogin login)
{
    ensureCurrent();
    // Dereferences the configured project id without a check, so the client's configuration must
    // carry one.
    const QString projectID = *client().configuration().projectID;
    AccountRecoveryResponse reply;
    // The failure is captured instead of handled in the catch because linkLogin is awaited
    // afterwards, and co_await may not appear inside a catch handler.
    std::exception_ptr failure;
    try {
        QString path(QLatin1String("auth/recover"));
        const QByteArray body = co_await postIDToken(std::move(path), login.idToken);
        reply = AccountRecoveryResponse::fromJson(json::decodeObject(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!refusedWith(failure, "account_not_linked"))
            std::rethrow_exception(failure);
        co_await linkLogin(login, projectID);
        co_return;
    }
    ensureCurrent();

    // The current identity's recovery state is tried first, then the archived one of the reply's
    // identity. For example, a state with providerUID "u1" and the same project restores directly
    // for a login whose localId is "u1", while "u2" falls through.
    std::optional<AccountRecoveryState> candidate = m_sharing.accountRecovery();
    if (!candidate)
        candidate = m_sharing.archivedAccountRecovery(reply.identityID);
    if (candidate && candidate->providerUID == login.localId && candidate->projectID == projectID) {
        co_await restoreIdentity(reply, login.localId, login.refreshToken, candidate->recoveryCode);
        co_return;
    }
    // A profile of another identity on this computer stops the flow here, before any pending state
    // is set.
    if (m_sharing.profile() && m_sharing.profile()->id != reply.identityID)
        throw AppError::unavailable(
            "此设备已有另一份分享身份。为保护已有好友和待发文件，本次未切换"
            "账户；请为当前身份使用其他邮箱注册。");
    // Kept for recover(), which needs both and fails if either is missing.
    m_pendingLogin = login;
    m_pendingRecovery = reply;
    publish(m_needsRecovery, true, &AccountAccessModel::needsRecoveryChanged);
    setMessage(tr8("登录验证已完成。输入原设备账户详情中的恢复码，继续恢复好友与分享密钥。"));
}

// Links this computer's sharing identity to a login the service does not know yet. It prepares the
// identity, starts an account operation, seals a fresh recovery vault, stores the credential, then
// uploads with PUT "account" under the identity's own token.
QCoro::Task<> AccountAccessModel::linkLogin(AccountLogin login, QString projectID)
{
    ensureCurrent();
    co_await m_sharing.prepareIdentity();
    ensureCurrent();
    const std::optional<SharingIdentity> identity = m_sharing.beginAccountOperation();
    // Made before the empty check, so clearBusy also runs when beginAccountOperation gives nothing
    // and one of the two errors below is thrown.
    AccountOperationFrame frame{m_sharing};
    if (!identity) {
        if (m_sharing.error())
            throw AppError(AppError::Kind::Unavailable, *m_sharing.error());
        throw AppError::unavailable("暂时无法准备账户，请稍后重试。");
    }
    // The vault and its code are stored here, with the refresh token, before the upload: a
    // failed upload is retried with the same code.
    const AccountRecoveryState state = m_sharing.prepareAccountLink(projectID, login.localId);
    m_sharing.updateAccountCredential(login.refreshToken, login.localId);
    const SharingAPI api = m_collaborators.makeAPI(identity->token);
    QJsonObject request;
    request.insert(QLatin1String("idToken"), login.idToken);
    request.insert(QLatin1String("encryptedVault"), state.encryptedVault);
    QByteArray method("PUT");
    QString path(QLatin1String("account"));
    const QByteArray body =
        co_await api.send(std::move(method), std::move(path), std::move(request));
    // The service's binding reply, not local values, becomes the stored binding.
    markBound(AccountBinding::fromJson(json::decodeObject(body)));
    setMessage(tr8("已登录。原有内容和配对已保留；可在账户详情保存恢复码。"));
}

// Installs the identity held in a recovery reply. The vault is opened, and so the code checked,
// before the account operation begins, so a wrong code throws without marking the model busy.
QCoro::Task<> AccountAccessModel::restoreIdentity(AccountRecoveryResponse reply,
                                                  QString providerUID, QString refreshToken,
                                                  QString recoveryCode)
{
    const QString projectID = *client().configuration().projectID;
    SharingIdentity opened = AccountRecovery::open(reply, recoveryCode, projectID, providerUID);
    opened.accountRecovery->refreshToken = refreshToken;
    const std::optional<SharingIdentity> current = m_sharing.beginAccountOperation();
    AccountOperationFrame frame{m_sharing};
    // The same identity may be reinstalled; a different one already present is refused with
    // nothing replaced.
    if (current && current->user.id != opened.user.id)
        throw AppError::unavailable("此设备已有另一份分享身份，本次未替换或删除任何内容。");
    // The service must accept the reopened token before anything is installed.
    const SharingAPI api = m_collaborators.makeAPI(opened.token);
    QString mePath(QLatin1String("me"));
    const SharingUser me = co_await api.get<SharingUser>(std::move(mePath));
    // Reached only after the "me" request succeeded with the reopened token.
    m_sharing.restoreAccount(opened, me);
    // The binding is built locally: linked, with the reply's e-mail and providers and the restored
    // identity's id.
    markBound({true, reply.email, reply.providers, opened.user.id});
    // Pending state is cleared only on success, so after a mistyped code recover() can run again
    // with the same pending login.
    clearPendingLogin();
    setMessage(tr8("已登录，好友与分享密钥已恢复。本机收藏和设备配对保持原样。"));
}

// Second step of a sign-in that bindLogin left pending: it opens the stored reply with the code
// the user typed.
QCoro::Task<> AccountAccessModel::recover(QString code)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, code]() -> QCoro::Task<> {
        if (!m_pendingLogin || !m_pendingRecovery)
            throw AppError::unavailable("请重新登录后恢复。");
        const AccountLogin login = *m_pendingLogin;
        co_await restoreIdentity(*m_pendingRecovery, login.localId, login.refreshToken, code);
    };
    co_await runGuarded(std::move(body));
}

// The waiting login counts only while the generation recorded with it equals the sharing model's
// account generation. For example, recorded 3 and now 4 clears the verification state and asks for
// a new sign-in.
AccountLogin AccountAccessModel::currentVerificationLogin()
{
    if (m_verificationLogin && m_verificationGeneration &&
        *m_verificationGeneration == m_sharing.accountGeneration())
        return *m_verificationLogin;
    clearVerification();
    throw AppError::unavailable("请重新登录账户。");
}

// Exchanges the waiting login's refresh token for fresh tokens. It checks that the refreshed user
// id is the same login before storing them.
QCoro::Task<AccountLogin> AccountAccessModel::refreshVerificationLogin()
{
    const AccountLogin waiting = currentVerificationLogin();
    const FirebaseAccountClient identity = client();
    const AccountRefreshed refreshed = co_await identity.refresh(waiting.refreshToken);
    ensureCurrent();
    if (refreshed.user_id != waiting.localId)
        throw AppError::invalid("账户凭证校验失败。");
    // Kept before the e-mail state is known: a later attempt starts from the newest token.
    m_verificationLogin =
        AccountLogin{refreshed.user_id, refreshed.id_token, refreshed.refresh_token};
    co_return AccountLogin(*m_verificationLogin);
}

// Continues a sign-in stopped by e-mail verification. It refreshes the login, looks up the e-mail
// state and, once the address is verified, runs bindLogin with the fresh login.
QCoro::Task<> AccountAccessModel::continueAfterVerification()
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> {
        const AccountLogin login = co_await refreshVerificationLogin();
        const FirebaseAccountClient identity = client();
        const AccountEmailStatus status = co_await identity.lookup(login.localId, login.idToken);
        ensureCurrent();
        // An absent emailVerified counts as not verified. The method then returns without error
        // and keeps the verification state, so the user can try again.
        if (status.emailVerified != true) {
            setMessage(tr8("邮箱尚未验证。打开邮件中的链接后，再点“继续登录”。"));
            co_return;
        }
        std::exception_ptr failure;
        try {
            co_await bindLogin(login);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            clearVerification();
            co_return;
        }
        // This refusal means the fresh token is not enough. Verification is dropped and the user
        // must sign in with the password again.
        if (refusedWith(failure, "account_recent_login_required")) {
            clearVerification();
            throw AppError::unavailable("邮箱已验证，请重新输入密码完成登录。");
        }
        std::rethrow_exception(failure);
    };
    co_await runGuarded(std::move(body));
}

// Resends the verification mail with a refreshed ID token, which also replaces the stored login.
QCoro::Task<> AccountAccessModel::resendPendingVerification()
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> {
        const AccountLogin login = co_await refreshVerificationLogin();
        const FirebaseAccountClient identity = client();
        co_await identity.sendVerificationEmail(login.idToken);
        setMessage(tr8("验证邮件已重新发送。"));
    };
    co_await runGuarded(std::move(body));
}

// With no existing ID token the Apple sign-in stands alone. bindLogin then links, restores or
// leaves recovery pending, as for a password login.
QCoro::Task<> AccountAccessModel::signInWithApple(QString identityToken, QString nonce)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, identityToken, nonce]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        const AccountLogin login =
            co_await identity.signInWithApple(identityToken, nonce, std::nullopt);
        co_await bindLogin(login);
    };
    co_await runGuarded(std::move(body));
}

// Adds Apple sign-in to the current sharing account. The e-mail login must map through
// auth/recover to this computer's profile. Its ID token then goes with the Apple sign-in, and the
// returned login must keep the same localId.
QCoro::Task<> AccountAccessModel::linkApple(QString identityToken, QString nonce, QString email,
                                            QString password)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, identityToken, nonce, email,
                                           password]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        const AccountLogin emailLogin = co_await identity.authenticate(email, password, false);
        ensureCurrent();
        QString path(QLatin1String("auth/recover"));
        // Errors of auth/recover, "account_not_linked" included, are not caught here and end the
        // operation.
        const QByteArray reply = co_await postIDToken(std::move(path), emailLogin.idToken);
        const AccountRecoveryResponse recovery =
            AccountRecoveryResponse::fromJson(json::decodeObject(reply));
        if (!m_sharing.profile() || m_sharing.profile()->id != recovery.identityID)
            throw AppError::invalid("请使用当前分享账户的邮箱验证身份。");
        const AccountLogin appleLogin = co_await identity.signInWithApple(
            identityToken, nonce, std::optional<QString>(emailLogin.idToken));
        if (appleLogin.localId != emailLogin.localId)
            throw AppError::invalid("账户关联校验失败，本次未切换账户。");
        co_await bindLogin(appleLogin);
    };
    co_await runGuarded(std::move(body));
}

} // namespace wm
