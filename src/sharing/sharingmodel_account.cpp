// The account hooks of the sharing model: the busy frame of account operations, the account
// link and its stored credential, restoring an account opened from its recovery vault, signing
// out with the identity and the account's files set aside, and dropping an archived account.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "sharing/accountrecovery.h"
#include "sharing/sharingaccountarchive.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingmodel.h"

namespace wm {

namespace {

constexpr qsizetype maximumCredentialBytes = 16'384;

} // namespace

std::optional<AccountRecoveryState> SharingModel::accountRecovery() const
{
    if (!m_identity)
        return std::nullopt;
    return m_identity->accountRecovery;
}

std::optional<QString> SharingModel::recoveryCode() const
{
    if (!m_identity || !m_identity->accountRecovery)
        return std::nullopt;
    return m_identity->accountRecovery->recoveryCode;
}

std::optional<AccountRecoveryState>
SharingModel::archivedAccountRecovery(const QString &identityID) const
{
    const std::optional<SharingIdentity> archived =
        m_collaborators.loadArchivedIdentity(identityID);
    if (!archived)
        return std::nullopt;
    return archived->accountRecovery;
}

void SharingModel::removeArchivedAccount(const QString &identityID)
{
    // The Secret Service first: files without their identity are of no use to anyone.
    m_collaborators.removeArchivedIdentity(identityID);
    SharingAccountArchive::removeArchive(identityID, m_root);
}

std::optional<SharingIdentity> SharingModel::beginAccountOperation()
{
    if (m_isBusy || m_refreshing || m_deletingAccount)
        throw AppError::unavailable("请等待当前分享操作完成。");
    setBusy(true);
    return m_identity;
}

void SharingModel::clearBusy()
{
    // The start-up's read of the identity holds the model busy until it answers.
    setBusy(m_readingIdentity);
}

void SharingModel::updateAccountCredential(const QString &refreshToken, const QString &providerUID)
{
    const qsizetype bytes = refreshToken.toUtf8().size();
    if (!m_identity || !m_identity->accountRecovery ||
        m_identity->accountRecovery->providerUID != providerUID || bytes == 0 ||
        bytes > maximumCredentialBytes)
        throw AppError::invalid("账户凭证校验失败。");
    SharingIdentity updated = *m_identity;
    updated.accountRecovery->refreshToken = refreshToken;
    m_collaborators.saveIdentity(updated);
    m_identity = updated;
}

AccountRecoveryState SharingModel::prepareAccountLink(const QString &projectID,
                                                      const QString &providerUID)
{
    if (!m_isBusy || !m_identity || !m_identity->registered)
        throw AppError::unavailable("请先准备分享身份。");
    if (const auto &state = m_identity->accountRecovery) {
        // A retry gets the same state and the same recovery code.
        if (state->projectID == projectID && state->providerUID == providerUID)
            return AccountRecoveryState(*state);
        throw AppError::unavailable("当前分享身份已准备绑定其他账户，本次未替换恢复密钥。");
    }
    const AccountRecoveryState state = AccountRecovery::seal(*m_identity, projectID, providerUID);
    SharingIdentity linked = *m_identity;
    linked.accountRecovery = state;
    m_collaborators.saveIdentity(linked);
    m_identity = linked;
    return state;
}

void SharingModel::restoreAccount(const SharingIdentity &opened, const SharingUser &me)
{
    const bool acceptable = m_isBusy && !m_deletingAccount && opened.registered &&
                            me.id == opened.user.id && me.publicKey == opened.user.publicKey &&
                            (!m_identity || m_identity->user.id == opened.user.id);
    if (!acceptable)
        throw AppError::invalid("账户恢复身份校验失败，原有内容已保留。");

    SharingIdentity restored = opened;
    restored.user = me; // the service's current names
    const QString id = restored.user.id;
    SharingAccountArchive::beginRestore(id, m_root);
    // From here on a failure leaves the record for the next start-up to settle.
    m_collaborators.saveIdentity(restored);
    m_accountGeneration.renew();
    m_identity = restored;
    setProfile(restored.user);
    SharingAccountArchive::restore(id, m_root);
    loadContacts();
    reloadPendingTransfers();
}

void SharingModel::clearAccountState()
{
    m_identity.reset();
    SharingCrypto::forgetPairSecrets();
    setProfile(std::nullopt);
    publish(m_friends, QList<SharingUser>(), &SharingModel::friendsChanged);
    publish(m_incomingRequests, QList<SharingUser>(), &SharingModel::incomingRequestsChanged);
    publish(m_outgoingRequests, QList<SharingUser>(), &SharingModel::outgoingRequestsChanged);
    publish(m_inbox, QList<SharingMessage>(), &SharingModel::inboxChanged);
    publish(m_outbox, QList<SharingMessage>(), &SharingModel::outboxChanged);
    publish(m_pendingTransfers, QList<PendingShare>(), &SharingModel::pendingTransfersChanged);
    m_knownUsers.clear();
    m_manifests.clear();
    noteMessageDetails();
    publish(m_searchResult, std::optional<SharingUser>(), &SharingModel::searchResultChanged);
    publish(m_transferLabel, QString(), &SharingModel::transferLabelChanged);
    publish(m_progress, 0.0, &SharingModel::progressChanged);
}

void SharingModel::signOut()
{
    if (m_isBusy || m_refreshing || m_deletingAccount || !m_identity)
        throw AppError::unavailable("请等待当前传输完成，再退出登录。");
    setBusy(true);
    m_accountGeneration.renew();
    stopNearby();

    const SharingIdentity identity = *m_identity;
    try {
        m_collaborators.archiveIdentity(identity);
        SharingAccountArchive::beginArchive(identity.user.id, m_root);
        m_collaborators.removeIdentity();
    } catch (...) {
        // The identity is still installed, so recovery moves back what already moved.
        try {
            SharingAccountArchive::recoverTransition(m_root, identity.user.id);
        } catch (...) {
        }
        setBusy(false);
        throw;
    }

    clearAccountState();

    std::exception_ptr failure;
    try {
        SharingAccountArchive::finishArchive(m_root);
        setStatus(tr8("已退出登录。本机文件、收藏、历史和配对已保留。"));
    } catch (...) {
        // No identity is installed now: the next start-up completes the archive.
        failure = std::current_exception();
    }
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace wm
