/*
 * Implements the account model's configuration refresh, its guarded register, password-reset and
 * resend operations, sign-out, re-authentication and ID-token refresh. Each guarded operation
 * hands a body to runGuarded, which sets the busy flag, clears message and error, and notes the
 * sharing model's account generation. After an await, a body calls ensureCurrent so that work
 * finishing after an account switch becomes a cancellation. Profile changes from the sharing model
 * go through profileDelivered, which drops a binding that belongs to another identity and, once no
 * profile is left, clears the session and all sign-in state.
 */
#include "sharing/accountaccessmodel.h"

#include "core/apperror.h"
#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "sharing/sharingmodel.h"

namespace wm {

namespace {

// Gives nullopt when the sharing model has no profile, otherwise that profile's id.
std::optional<QString> profileID(const SharingModel &sharing)
{
    if (!sharing.profile())
        return std::nullopt;
    return sharing.profile()->id;
}

} // namespace

AccountAccessModel::AccountAccessModel(SharingModel &sharing, Collaborators collaborators,
                                       QObject *parent)
    : QObject(parent), m_sharing(sharing), m_collaborators(std::move(collaborators))
{
    // The session flag starts from the stored refresh token before any signal can arrive.
    m_hasFirebaseSession = identityHasRefreshToken();
    // The current profile at once, then every change of its user id (repeats dropped).
    connect(&m_sharing, &SharingModel::profileChanged, this,
            [this] { profileDelivered(profileID(m_sharing)); });
    // This first delivery always goes through, because m_deliveredProfile is still empty.
    profileDelivered(profileID(m_sharing));
}

bool AccountAccessModel::identityHasRefreshToken() const
{
    const auto recovery = m_sharing.accountRecovery();
    return recovery && recovery->refreshToken.has_value();
}

bool AccountAccessModel::isAvailable() const
{
    if (!m_configuration)
        return false;
    try {
        m_configuration->validate();
        return true;
    } catch (const AppError &) {
        return false;
    }
}

std::optional<QString> AccountAccessModel::recoveryCode() const
{
    return m_sharing.recoveryCode();
}

void AccountAccessModel::profileDelivered(const std::optional<QString> &userID)
{
    // The outer optional is empty only before the first delivery, so an initial nullopt is still
    // handled; a second nullopt then equals the stored value and returns here.
    if (m_deliveredProfile && *m_deliveredProfile == userID)
        return;
    m_deliveredProfile = userID;
    const std::optional<QString> bound = m_binding ? m_binding->identityID : std::nullopt;
    // A binding survives only if it names the delivered user; for example, a binding for "A" is
    // cleared when the profile switches to "B".
    if (bound != userID)
        setBinding(std::nullopt);
    if (!userID) {
        setSession(false);
        clearPendingLogin();
        clearVerification();
    }
}

QCoro::Task<> AccountAccessModel::runGuarded(std::function<QCoro::Task<>()> body)
{
    // Refusing leaves busy, message and generation untouched; the error is the only effect.
    if (m_isBusy || m_sharing.isBusy()) {
        setError(tr8("请等待当前操作完成。"));
        co_return;
    }
    setBusy(true);
    setError(std::nullopt);
    setMessage(std::nullopt);
    // ensureCurrent inside the body compares against this generation to detect an account switch
    // during an await.
    m_activeGeneration = m_sharing.accountGeneration();
    try {
        co_await body();
    } catch (...) {
        // Every failure, cancellations included, becomes the published error; nothing reaches the
        // caller.
        setError(errorDescription(std::current_exception()));
    }
    // Reached after success or a caught failure alike, so busy is cleared and the generation is
    // forgotten in both cases.
    setBusy(false);
    m_activeGeneration.reset();
}

void AccountAccessModel::ensureCurrent() const
{
    // Outside runGuarded no generation is recorded, so this check always throws there.
    if (!m_activeGeneration || *m_activeGeneration != m_sharing.accountGeneration())
        throw CancellationError();
}

FirebaseAccountClient AccountAccessModel::client() const
{
    // Before refreshConfiguration or currentIDToken has stored a configuration, every client
    // request fails with this error; an invalid configuration throws from validate.
    if (!m_configuration)
        throw AppError::unavailable("正在连接账户服务，请稍后重试。");
    m_configuration->validate();
    return m_collaborators.makeClient(*m_configuration);
}

void AccountAccessModel::beginVerification(const AccountLogin &login, const QString &email)
{
    m_verificationLogin = login;
    // Records which account generation the verification login was made under.
    m_verificationGeneration = m_sharing.accountGeneration();
    publish(m_verificationEmail, std::optional<QString>(email.trimmed()),
            &AccountAccessModel::verificationEmailChanged);
}

void AccountAccessModel::clearVerification()
{
    m_verificationLogin.reset();
    m_verificationGeneration.reset();
    publish(m_verificationEmail, std::optional<QString>(),
            &AccountAccessModel::verificationEmailChanged);
}

void AccountAccessModel::clearPendingLogin()
{
    m_pendingLogin.reset();
    m_pendingRecovery.reset();
    publish(m_needsRecovery, false, &AccountAccessModel::needsRecoveryChanged);
    setMessage(std::nullopt);
}

void AccountAccessModel::cancelVerification()
{
    clearVerification();
}

QCoro::Task<> AccountAccessModel::refreshConfiguration()
{
    // Returns silently while busy and, unlike runGuarded, ignores the sharing model's busy state.
    if (m_isBusy)
        co_return;
    setBusy(true);
    // These snapshots are compared after the binding fetch to reject a reply for a different
    // account.
    const QUuid generation = m_sharing.accountGeneration();
    const std::optional<QString> userID = profileID(m_sharing);

    try {
        // If the deletion intent cannot be read, the configuration is not fetched at all.
        const std::optional<AccountDeletionIntent> intent = m_collaborators.loadDeletion();
        setPendingDeletionEmail(intent ? std::optional<QString>(intent->email) : std::nullopt);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        setBusy(false);
        co_return;
    }

    try {
        // An empty token gives an unauthenticated API for the public configuration.
        const SharingAPI anonymous = m_collaborators.makeAPI(QString());
        const AccountConfiguration fetched =
            co_await anonymous.get<AccountConfiguration>(QStringLiteral("auth/config"));
        publish(m_configuration, std::optional<AccountConfiguration>(fetched),
                &AccountAccessModel::configurationChanged);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        setBusy(false);
        co_return;
    }

    const std::optional<QString> token = m_sharing.registeredToken();
    // Without a registered token there is no binding to fetch; the session still follows the
    // stored refresh token.
    if (!token) {
        setBinding(std::nullopt);
        setSession(identityHasRefreshToken());
        setError(std::nullopt);
        setBusy(false);
        co_return;
    }

    AccountBinding fetched;
    try {
        const SharingAPI api = m_collaborators.makeAPI(*token);
        fetched = co_await api.get<AccountBinding>(QStringLiteral("account"));
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        setBusy(false);
        co_return;
    }
    // The account changed during the fetch, so the reply is dropped and a cancellation is
    // published as the error.
    if (m_sharing.accountGeneration() != generation || profileID(m_sharing) != userID) {
        setError(errorDescription(std::make_exception_ptr(CancellationError())));
        setBusy(false);
        co_return;
    }
    // While re-authenticating, the binding stays empty even though the fetch succeeded.
    setBinding(m_isReauthenticating ? std::nullopt : std::optional<AccountBinding>(fetched));
    setSession(identityHasRefreshToken());
    setError(std::nullopt);
    setBusy(false);
}

QCoro::Task<> AccountAccessModel::registerAccount(QString email, QString password)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, email, password]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        const AccountLogin login = co_await identity.authenticate(email, password, true);
        // A login that completes after an account switch throws here, before verification state is
        // written.
        ensureCurrent();
        beginVerification(login, email);
        co_await identity.sendVerificationEmail(login.idToken);
        setMessage(tr8("验证邮件已发送，请在邮箱中打开验证链接。"));
    };
    co_await runGuarded(std::move(body));
}

QCoro::Task<> AccountAccessModel::resetPassword(QString email)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, email]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        co_await identity.sendPasswordReset(email);
        setMessage(
            tr8("如果该邮箱可用于登录，密码重设邮件将发送到邮箱。恢复码不会因重设密码而改变。"));
    };
    co_await runGuarded(std::move(body));
}

QCoro::Task<> AccountAccessModel::resendVerification(QString email, QString password)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, email, password]() -> QCoro::Task<> {
        const FirebaseAccountClient identity = client();
        const AccountLogin login = co_await identity.authenticate(email, password, false);
        ensureCurrent();
        co_await identity.sendVerificationEmail(login.idToken);
        setMessage(tr8("验证邮件已重新发送。"));
    };
    co_await runGuarded(std::move(body));
}

void AccountAccessModel::signOut()
{
    // Unlike the guarded operations, this refusal is thrown to the caller.
    if (m_isBusy)
        throw AppError::unavailable("请等待账户操作完成。");
    m_sharing.signOut();
    setBinding(std::nullopt);
    setSession(false);
    // Signing out also ends any re-authentication in progress.
    publish(m_isReauthenticating, false, &AccountAccessModel::isReauthenticatingChanged);
    clearPendingLogin();
    clearVerification();
    setMessage(tr8("已退出登录。本机文件、收藏、历史和配对已保留。"));
}

void AccountAccessModel::startReauthentication()
{
    // Ignored silently while busy, with no error published.
    if (m_isBusy)
        return;
    publish(m_isReauthenticating, true, &AccountAccessModel::isReauthenticatingChanged);
    setBinding(std::nullopt);
    setError(std::nullopt);
    setMessage(std::nullopt);
}

QCoro::Task<QString> AccountAccessModel::currentIDToken()
{
    const std::optional<AccountRecoveryState> recovery = m_sharing.accountRecovery();
    // This refusal happens before busy is set, so BusyRelease never runs for it.
    if (m_isBusy || !recovery || !recovery->refreshToken)
        throw AppError::unavailable("请先登录已验证的邮箱账户。");
    setBusy(true);
    const QUuid generation = m_sharing.accountGeneration();
    // Every way out below clears the busy flag.
    struct BusyRelease {
        AccountAccessModel *model;
        ~BusyRelease() { model->setBusy(false); }
    } release{this};

    // Fetches the configuration on demand when refreshConfiguration has not stored one yet.
    if (!m_configuration) {
        const SharingAPI anonymous = m_collaborators.makeAPI(QString());
        const AccountConfiguration fetched =
            co_await anonymous.get<AccountConfiguration>(QStringLiteral("auth/config"));
        publish(m_configuration, std::optional<AccountConfiguration>(fetched),
                &AccountAccessModel::configurationChanged);
    }
    const FirebaseAccountClient identity = client();
    // A refresh token from another project cannot be used with the current configuration.
    if (!identity.configuration().projectID ||
        *identity.configuration().projectID != recovery->projectID)
        throw AppError::invalid("账户服务配置已改变，请重新登录。");

    AccountRefreshed refreshed;
    try {
        refreshed = co_await identity.refresh(*recovery->refreshToken);
    } catch (...) {
        // A failed refresh marks the session as gone before the failure is passed on.
        setSession(false);
        throw;
    }
    // A token for a different user, or one that arrives after an account switch, is discarded and
    // its rotated refresh token is never stored.
    if (refreshed.user_id != recovery->providerUID || m_sharing.accountGeneration() != generation)
        throw CancellationError();
    m_sharing.updateAccountCredential(refreshed.refresh_token, refreshed.user_id);
    co_return QString(refreshed.id_token);
}

} // namespace wm

#include "moc_accountaccessmodel.cpp"
