// Deleting the sharing account: at the service (unless the caller already did), then the
// account's files and Secret Service items on this computer. Downloaded files stay.
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/accountdeletionrefusal.h"
#include "sharing/sharingaccountarchive.h"
#include "sharing/sharingmodel.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <sys/stat.h>

namespace wm {

namespace {

bool itemExists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void removeItem(const QString &path)
{
    if (!itemExists(path))
        return;
    VaultDisk::removeItemIgnoringErrors(path);
    // The removal itself reports nothing; what is still there is the failure.
    if (itemExists(path))
        throw VaultDisk::posixError(ENOTEMPTY);
}

QCoro::Task<> postDeletion(const SharingAPI &api, QString idToken)
{
    QJsonObject request;
    request.insert(QLatin1String("idToken"), idToken);
    QByteArray method("POST");
    QString path(QLatin1String("auth/delete"));
    const QByteArray body =
        co_await api.send(std::move(method), std::move(path), std::move(request));
    if (!AccountDeleted::fromJson(json::decodeObject(body)).deleted)
        throw AppError::unavailable("账户删除尚未确认。");
}

} // namespace

// A fresh ID token of the account: the service's project must be the account's, and the
// refreshed user the account's user. The rotated refresh token and the new ID token (as the
// pending deletion) are saved before the token is used.
QCoro::Task<QString> SharingModel::freshDeletionToken(SharingAPI api)
{
    const AccountRecoveryState state = *m_identity->accountRecovery;
    if (!state.refreshToken)
        throw AppError::unavailable("请先重新登录账户，再删除。");
    QString configPath(QLatin1String("auth/config"));
    const AccountConfiguration configuration =
        co_await api.get<AccountConfiguration>(std::move(configPath));
    if (!configuration.projectID || *configuration.projectID != state.projectID)
        throw AppError::invalid("账户服务配置不匹配。");
    const FirebaseAccountClient client = m_collaborators.makeAccountClient
                                             ? m_collaborators.makeAccountClient(configuration)
                                             : FirebaseAccountClient(configuration);
    const AccountRefreshed refreshed = co_await client.refresh(*state.refreshToken);
    if (refreshed.user_id != state.providerUID)
        throw AppError::invalid("账户身份不匹配。");
    SharingIdentity updated = *m_identity;
    updated.accountRecovery->refreshToken = refreshed.refresh_token;
    updated.accountRecovery->pendingDeletionToken = refreshed.id_token;
    m_collaborators.saveIdentity(updated);
    m_identity = updated;
    co_return QString(refreshed.id_token);
}

void SharingModel::removeAccountLocally()
{
    for (const QString &name : SharingAccountArchive::accountItems())
        removeItem(QDir(m_root).filePath(name));
    if (m_identity) {
        const QString id = m_identity->user.id;
        m_collaborators.removeArchivedIdentity(id);
        SharingAccountArchive::removeArchive(id, m_root);
    }
    m_collaborators.removeIdentity();

    clearAccountState();
    setError(std::nullopt);
    setStatus(tr8("账户已删除。剪贴板历史和已下载文件已保留。"));
}

QCoro::Task<> SharingModel::deleteAccount(bool localOnly)
{
    if (!m_identity || m_isBusy || m_refreshing) {
        setError(tr8("请等待当前操作完成，再删除账户。"));
        co_return;
    }
    const SharingAPI api = heldAPI(m_identity->token);
    setBusy(true);
    m_deletingAccount = true;
    m_accountGeneration.renew();
    stopNearby();

    std::exception_ptr failure;
    try {
        if (!localOnly) {
            if (!m_identity->accountRecovery) {
                QByteArray method("DELETE");
                QString path(QLatin1String("me"));
                co_await api.request(std::move(method), std::move(path));
            } else if (const auto stored = m_identity->accountRecovery->pendingDeletionToken) {
                std::exception_ptr refusal;
                try {
                    co_await postDeletion(api, *stored);
                } catch (...) {
                    refusal = std::current_exception();
                }
                // A stored token that expired would be refused forever: one fresh token.
                if (refusal) {
                    if (!refusesDeletionToken(refusal))
                        std::rethrow_exception(refusal);
                    const QString token = co_await freshDeletionToken(api);
                    co_await postDeletion(api, token);
                }
            } else {
                const QString token = co_await freshDeletionToken(api);
                co_await postDeletion(api, token);
            }
        }
        removeAccountLocally();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        setError(errorDescription(failure));
    m_deletingAccount = false;
    setBusy(false);
}

} // namespace wm
