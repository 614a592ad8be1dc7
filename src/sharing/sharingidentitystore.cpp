/*
 * Keeps the current sharing identity, archived identities and a pending account deletion as items
 * of one Secret Service service, each under its own account name. Each public operation only picks
 * an account and a failure sentence, then goes through `read`, `write` or `erase`. These three map
 * the store's status codes either to an absent value or to AppError::unavailable. Archive and
 * pending-deletion reads are capped in size; the current identity is read without a cap.
 */
#include "sharing/sharingidentitystore.h"

#include "core/apperror.h"
#include "core/appidentity.h"
#include "core/jsoncoding.h"
#include "core/secretstore.h"

namespace wm {

namespace {
const QString identityAccount = QStringLiteral("identity");
const QString pendingDeletionAccount = QStringLiteral("pending-account-deletion");
// Passing -1 as `maximumBytes` turns the size check in `read` off.
constexpr qsizetype unlimited = -1;
} // namespace

SharingIdentityStore::SharingIdentityStore(SecretStore &secrets) : m_secrets(secrets) {}

QString SharingIdentityStore::service()
{
    return QLatin1String(AppIdentifierPrefix) + QLatin1String(".sharing");
}

QString SharingIdentityStore::archiveAccount(const QString &userID)
{
    return QStringLiteral("archive:") + userID;
}

// Only `itemNotFound` reads as absent. Any other status, a success without data, or a payload
// above `maximumBytes` throws the caller's sentence. For example, a 70,000-byte archive item
// passes the status check but fails against the 65,536 cap.
std::optional<QByteArray> SharingIdentityStore::read(const QString &account, qsizetype maximumBytes,
                                                     const char *failure) const
{
    const SecretStore::ReadResult result = m_secrets.read(service(), account);
    if (result.status == secretstatus::itemNotFound)
        return std::nullopt;
    if (result.status != secretstatus::success || !result.data ||
        (maximumBytes != unlimited && result.data->size() > maximumBytes))
        throw AppError::unavailable(failure);
    return result.data;
}

void SharingIdentityStore::write(const QString &account, const QByteArray &data,
                                 const char *failure) const
{
    if (m_secrets.save(service(), account, data) != secretstatus::success)
        throw AppError::unavailable(failure);
}

void SharingIdentityStore::erase(const QString &account, const char *failure) const
{
    const int status = m_secrets.remove(service(), account);
    // An item that is already gone counts as removed, so a removal can be repeated after an
    // earlier attempt failed partway.
    if (status != secretstatus::success && status != secretstatus::itemNotFound)
        throw AppError::unavailable(failure);
}

std::optional<SharingIdentity> SharingIdentityStore::load() const
{
    const auto data = read(identityAccount, unlimited, "无法读取分享身份。");
    if (!data)
        return std::nullopt;
    // Decoding and consistency errors from `fromJsonBytes` pass up unchanged instead of turning
    // into the unavailable sentence.
    return SharingIdentity::fromJsonBytes(*data);
}

void SharingIdentityStore::save(const SharingIdentity &identity) const
{
    write(identityAccount, identity.toJsonBytes(), "无法保存分享身份。");
}

void SharingIdentityStore::remove() const
{
    erase(identityAccount, "账户已在云端删除，但本机凭证未能移除，请重试。");
}

void SharingIdentityStore::archive(const SharingIdentity &identity) const
{
    // The archive item is named by the identity's own user id, so `loadArchived` finds it again
    // under that id.
    write(archiveAccount(identity.user.id), identity.toJsonBytes(),
          "无法安全保留当前账户，已取消退出。");
}

std::optional<SharingIdentity> SharingIdentityStore::loadArchived(const QString &userID) const
{
    const auto data =
        read(archiveAccount(userID), maximumArchiveBytes, "无法读取此设备保留的账户。");
    if (!data)
        return std::nullopt;
    SharingIdentity identity = SharingIdentity::fromJsonBytes(*data);
    // The id inside the item must equal the one in its account name. An item stored under another
    // account's name is refused even though it decodes.
    if (identity.user.id != userID)
        throw AppError::invalid("本机账户归档校验失败。");
    return identity;
}

void SharingIdentityStore::removeArchived(const QString &userID) const
{
    erase(archiveAccount(userID), "云端账户已删除，但本机归档凭证未能移除，请重试。");
}

std::optional<AccountDeletionIntent> SharingIdentityStore::loadPendingDeletion() const
{
    const auto data =
        read(pendingDeletionAccount, maximumPendingDeletionBytes, "无法读取待完成的账户删除请求。");
    if (!data)
        return std::nullopt;
    return AccountDeletionIntent::fromJson(json::decodeObject(*data));
}

void SharingIdentityStore::savePendingDeletion(
    const std::optional<AccountDeletionIntent> &intent) const
{
    // Writing and removing share one sentence, so a failure of either step reads the same to the
    // caller.
    const char *failure = "无法安全保存账户删除进度，请稍后重试。";
    if (intent)
        write(pendingDeletionAccount, json::encode(intent->toJson()), failure);
    else
        erase(pendingDeletionAccount, failure);
}

} // namespace wm
