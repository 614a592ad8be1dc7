#pragma once

#include "sharing/accountrecords.h"
#include "sharing/sharingidentity.h"

#include <QString>
#include <optional>

namespace wm {

class SecretStore;

// The Secret Service items of the sharing side, service "org.wrenmantle.Wrenmantle.sharing":
//   "identity"                  the current SharingIdentity
//   "archive:<user id>"         an identity put aside on this computer (account switch)
//   "pending-account-deletion"  the AccountDeletionIntent of a deletion under way
// Every call goes to the store (nothing is cached) and blocks; async callers run it through
// runInBackground. An absent item reads as none and its removal counts as done. Any other
// failure of the store (locked, no Secret Service, a read without data) throws
// AppError::unavailable with the operation's sentence; it never reads as absent and there is
// no plaintext fallback. JSON errors and the identity's own checks pass on unchanged; a broken
// item is neither repaired nor overwritten here.
class SharingIdentityStore {
public:
    static constexpr qsizetype maximumArchiveBytes = 65'536;
    static constexpr qsizetype maximumPendingDeletionBytes = 32'768;

    explicit SharingIdentityStore(SecretStore &secrets);

    static QString service();
    static QString archiveAccount(const QString &userID); // "archive:" + id

    // "无法读取分享身份。"
    std::optional<SharingIdentity> load() const;
    // "无法保存分享身份。"
    void save(const SharingIdentity &identity) const;
    // "账户已在云端删除，但本机凭证未能移除，请重试。"
    void remove() const;
    // "无法安全保留当前账户，已取消退出。"
    void archive(const SharingIdentity &identity) const;
    // "无法读取此设备保留的账户。" (also over 65,536 bytes); AppError::invalid
    // "本机账户归档校验失败。" when the stored identity has another id.
    std::optional<SharingIdentity> loadArchived(const QString &userID) const;
    // "云端账户已删除，但本机归档凭证未能移除，请重试。"
    void removeArchived(const QString &userID) const;
    // "无法读取待完成的账户删除请求。" (also over 32,768 bytes)
    std::optional<AccountDeletionIntent> loadPendingDeletion() const;
    // With a value the item is written, without one it is removed.
    // "无法安全保存账户删除进度，请稍后重试。"
    void savePendingDeletion(const std::optional<AccountDeletionIntent> &intent) const;

private:
    std::optional<QByteArray> read(const QString &account, qsizetype maximumBytes,
                                   const char *failure) const;
    void write(const QString &account, const QByteArray &data, const char *failure) const;
    void erase(const QString &account, const char *failure) const;

    SecretStore &m_secrets;
};

} // namespace wm
