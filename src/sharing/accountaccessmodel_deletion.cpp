// Deleting the sharing account from the account screen. The request is kept in the Secret
// Service before anything is sent and moves None → Requested → Confirmed → None; a failure never
// rewinds it, so a later attempt (or a restart) continues where the last one stopped.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/accountaccessmodel.h"
#include "sharing/accountdeletionrefusal.h"
#include "sharing/sharingmodel.h"

namespace wm {

namespace {

QString normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

} // namespace

void AccountAccessModel::setPendingDeletionEmail(const std::optional<QString> &email)
{
    publish(m_pendingDeletionEmail, email, &AccountAccessModel::pendingDeletionEmailChanged);
    if (!email)
        setDeletionNeedsLogin(false);
}

QCoro::Task<> AccountAccessModel::deleteAccount(QString email, QString password)
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this, email, password]() -> QCoro::Task<> {
        const QString normalized = normalizedEmail(email);
        const std::optional<AccountDeletionIntent> pending = m_collaborators.loadDeletion();
        if (pending) {
            if (pending->email != normalized)
                throw AppError::unavailable("请先完成上一次账户删除，再管理另一账户。");
            // The stored token first, without signing in.
            std::exception_ptr failure;
            try {
                co_await completeDeletion(*pending);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                co_return;
            // A token the service turned down is renewed with the password, once.
            if (pending->serverConfirmed || password.isEmpty() || !refusesDeletionToken(failure))
                std::rethrow_exception(failure);
            const AccountDeletionIntent renewed =
                co_await renewDeletionToken(*pending, email, password);
            co_await completeDeletion(renewed);
            co_return;
        }

        const FirebaseAccountClient identity = client();
        const AccountLogin login = co_await identity.authenticate(email, password, false);
        ensureCurrent();
        const AccountDeletionIntent intent{normalized, *identity.configuration().projectID,
                                           login.localId, login.idToken, false, std::nullopt};
        m_collaborators.saveDeletion(intent);
        setPendingDeletionEmail(normalized);
        co_await completeDeletion(intent);
    };
    co_await runGuarded(std::move(body));
}

QCoro::Task<AccountDeletionIntent>
AccountAccessModel::renewDeletionToken(AccountDeletionIntent intent, QString email,
                                       QString password)
{
    const FirebaseAccountClient identity = client();
    const AccountLogin login = co_await identity.authenticate(email, password, false);
    ensureCurrent();
    // Only the account the request was made for may renew it.
    if (login.localId != intent.providerUID ||
        identity.configuration().projectID != std::optional<QString>(intent.projectID))
        throw AppError::invalid("账户凭证校验失败。");
    intent.idToken = login.idToken;
    m_collaborators.saveDeletion(intent);
    co_return AccountDeletionIntent(intent);
}

QCoro::Task<> AccountAccessModel::resumeDeletion()
{
    // A named body: a closure made inside the awaited call would be destroyed twice.
    std::function<QCoro::Task<>()> body = [this]() -> QCoro::Task<> {
        const std::optional<AccountDeletionIntent> pending = m_collaborators.loadDeletion();
        if (!pending) {
            setPendingDeletionEmail(std::nullopt);
            co_return;
        }
        co_await completeDeletion(*pending);
    };
    co_await runGuarded(std::move(body));
}

QCoro::Task<> AccountAccessModel::completeDeletion(AccountDeletionIntent intent)
{
    if (!m_configuration || m_configuration->projectID != std::optional<QString>(intent.projectID))
        throw AppError::invalid("账户服务配置已改变，已保留删除请求，请联系支持。");

    if (!intent.serverConfirmed) {
        QByteArray body;
        try {
            QString path(QLatin1String("auth/delete"));
            body = co_await postIDToken(std::move(path), intent.idToken);
        } catch (...) {
            if (refusesDeletionToken(std::current_exception()))
                setDeletionNeedsLogin(true);
            throw;
        }
        setDeletionNeedsLogin(false);
        const AccountDeleted reply = AccountDeleted::fromJson(json::decodeObject(body));
        if (!reply.deleted)
            throw AppError::unavailable("账户删除尚未确认。");
        intent.serverConfirmed = true;
        intent.identityID = reply.identityID;
        m_collaborators.saveDeletion(intent);
    }

    if (intent.identityID) {
        if (m_sharing.profile() && m_sharing.profile()->id == *intent.identityID) {
            co_await m_sharing.deleteAccount(true);
            if (m_sharing.profile()) {
                if (m_sharing.error())
                    throw AppError(AppError::Kind::Unavailable, *m_sharing.error());
                throw AppError::unavailable("云端账户已删除，本机清理尚未完成，请重试。");
            }
        } else {
            m_sharing.removeArchivedAccount(*intent.identityID);
        }
    }

    m_collaborators.saveDeletion(std::nullopt);
    setPendingDeletionEmail(std::nullopt);
    setBinding(std::nullopt);
    setSession(false);
    clearPendingLogin();
    clearVerification();
    setMessage(tr8("账户已删除。本机收藏、历史和已下载文件已保留。"));
}

} // namespace wm
