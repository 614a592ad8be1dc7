// What the public-link model borrows (the account's session and the busy flag) and the storage
// figures and cache clearing of the settings page.
#include "cache/localmaintenance.h"
#include "cache/ownedcacheinventory.h"
#include "core/apperror.h"
#include "core/crypto.h"
#include "platform/appfolders.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmodel.h"

#include <QFileInfo>

namespace wm {

QByteArray SharingModel::localLinksKey(const SharingIdentity &identity)
{
    return crypto::hkdfSha256(identity.privateKey.bytes(), identity.user.id.toUtf8(),
                              QByteArray(SharingLabels::localLinks), 32);
}

std::optional<PublicLinkSession> SharingModel::publicLinkSession(bool requireAccount)
{
    if (m_isBusy || m_deletingAccount)
        throw AppError::unavailable("请先等待当前传输完成。");
    if (!requireAccount) {
        setBusy(true);
        return std::nullopt;
    }
    if (!m_identity || !m_identity->registered)
        throw AppError::unavailable("请先创建分享账户。");
    PublicLinkSession session{heldAPI(m_identity->token), m_identity->user.id,
                              localLinksKey(*m_identity)};
    setBusy(true);
    return session;
}

std::optional<PublicLinkSession> SharingModel::currentPublicLinkSession() const
{
    if (m_deletingAccount || !m_identity || !m_identity->registered)
        return std::nullopt;
    return PublicLinkSession{heldAPI(m_identity->token), m_identity->user.id,
                             localLinksKey(*m_identity)};
}

// There is no shared URL cache (every request is "no-store"), so it adds nothing here, and the
// history-sync pass flag stays false until that area exists.
QCoro::Task<LocalStorageUsage> SharingModel::measureStorageUsage()
{
    const QString application = QFileInfo(m_root).path();
    const QString temporary = platform::privateTemporaryDirectory();
    const QDateTime started = m_cacheSessionStarted;
    // Named, not a temporary inside the co_await: GCC 12 destroys such a temporary twice.
    auto measure = [application, temporary, started] {
        return LocalMaintenance::storageUsage(application, temporary,
                                              QDateTime::currentDateTimeUtc(), started, false);
    };
    const LocalStorageUsage usage = co_await runInBackground(std::move(measure));
    co_return usage;
}

QCoro::Task<qint64> SharingModel::clearCaches()
{
    if (m_isBusy)
        throw AppError::unavailable("请等待当前传输完成，再清理缓存。");
    setBusy(true);
    const QString temporary = platform::privateTemporaryDirectory();
    const QDateTime started = m_cacheSessionStarted;
    qint64 removed = 0;
    std::exception_ptr failure;
    auto remove = [temporary, started] {
        return LocalMaintenance::removeCloudHistoryAssets(
            temporary, QDateTime::currentDateTimeUtc(), started, false);
    };
    try {
        removed = co_await runInBackground(std::move(remove));
    } catch (...) {
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return removed;
}

} // namespace wm
