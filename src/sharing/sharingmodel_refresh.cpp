#include "core/apperror.h"
#include "core/base64.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "sharing/sharingcrypto.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharinglabels.h"
#include "sharing/sharingmessagepages.h"
#include "sharing/sharingmodel.h"

#include <QDir>

namespace wm {

namespace {

constexpr qsizetype maximumManifestBoxBytes = 65'536;

QString peerOf(const SharingMessage &message, const QString &ownID)
{
    return message.senderID == ownID ? message.recipientID : message.senderID;
}

} // namespace

void SharingModel::pinContact(const SharingUser &user)
{
    const auto key = base64::decodeStrict(user.publicKey);
    if (!json::uuidFromText(user.id) || !key || key->size() != 32)
        throw AppError::invalid("好友身份无效。");
    const auto pinned = m_knownUsers.constFind(user.id);
    if (pinned != m_knownUsers.constEnd()) {
        if (pinned->publicKey != user.publicKey)
            throw AppError::invalid("好友密钥发生变化，需要重新核对身份。");
        if (*pinned == user)
            return; // nothing changed: the file stays as it is
    }
    m_knownUsers.insert(user.id, user);
    QJsonObject contacts;
    for (auto it = m_knownUsers.cbegin(); it != m_knownUsers.cend(); ++it)
        contacts.insert(it.key(), it->toJson());
    // The names in the rows follow the pins; the file below may still fail to be written.
    noteMessageDetails();
    fileio::writeAtomically(QDir(m_root).filePath(QStringLiteral("contacts.json")),
                            json::encode(contacts));
}

ShareManifest SharingModel::manifest(const SharingMessage &message) const
{
    const auto unreadable = [] { return AppError::invalid("无法读取分享信息。"); };
    if (!json::uuidFromText(message.id) || !m_identity)
        throw unreadable();
    const auto peer = m_knownUsers.constFind(peerOf(message, m_identity->user.id));
    if (peer == m_knownUsers.constEnd())
        throw unreadable();
    const auto box = base64::decodeStrict(message.encryptedManifest);
    if (!box || box->size() > maximumManifestBoxBytes)
        throw unreadable();
    const QByteArray key =
        SharingCrypto::pairKey(m_identity->privateKey.bytes(), peer->publicKey, message.id);
    const ShareManifest manifest = ShareManifest::fromJsonBytes(
        SharingCrypto::open(*box, key, QLatin1String(SharingLabels::manifest) + message.id));
    SharingCrypto::validatedFileName(manifest.name);
    if (manifest.byteCount != message.byteCount)
        throw AppError::invalid("文件大小校验失败。");
    return manifest;
}

SharingAPI SharingModel::heldAPI(const QString &token) const
{
    SharingAPI api = m_collaborators.makeAPI(token);
    api.setHolder(this);
    return api;
}

QCoro::Task<> SharingModel::refresh()
{
    co_await refreshReporting();
}

QCoro::Task<bool> SharingModel::refreshReporting()
{
    co_await IdentityRead{this};
    if (!m_identity || m_deletingAccount)
        co_return true;
    if (m_refreshing) {
        // The running refresh may have read the lists before the change that asks for this
        // one (an accepted friend, a sent file): it runs once more when it ends.
        m_refreshAgain = true;
        co_return true;
    }
    if (!ensureStartedUp())
        co_return false;
    m_refreshing = true;
    bool done = false;
    do {
        m_refreshAgain = false;
        done = co_await runRefresh(heldAPI(m_identity->token));
        // The rows were drawn from the lists as published, before their manifests were opened.
        announceMessageDetails();
    } while (done && m_refreshAgain && m_identity && !m_deletingAccount);
    m_refreshAgain = false;
    m_refreshing = false;
    co_return done;
}

QCoro::Task<bool> SharingModel::runRefresh(SharingAPI api)
{
    // A person whose listed key differs from the pinned one (or whose record is broken) is left
    // out of the lists and the refresh goes on; the first such sentence is shown at the end.
    std::optional<QString> peopleProblem;
    const auto pinOrSkip = [&](const QList<SharingUser> &users) {
        QList<SharingUser> kept;
        for (const SharingUser &user : users) {
            try {
                pinContact(user);
                kept.append(user);
            } catch (const AppError &error) {
                if (!peopleProblem)
                    peopleProblem = error.message();
            }
        }
        return kept;
    };

    try {
        const QString me = QStringLiteral("me");
        const QString friendsPath = QStringLiteral("friends");
        const SharingUser own = co_await api.get<SharingUser>(me);
        applyServerProfile(own);
        const FriendList lists = co_await api.get<FriendList>(friendsPath);
        const QList<SharingUser> friends = pinOrSkip(lists.friends);
        const QList<SharingUser> incoming = pinOrSkip(lists.incomingRequests);
        const QList<SharingUser> outgoing = pinOrSkip(lists.outgoingRequests);
        publish(m_friends, friends, &SharingModel::friendsChanged);
        publish(m_incomingRequests, incoming, &SharingModel::incomingRequestsChanged);
        publish(m_outgoingRequests, outgoing, &SharingModel::outgoingRequestsChanged);

        const MessageList messages = co_await SharingMessagePages::fetchAll(api);
        publish(m_inbox, messages.inbox, &SharingModel::inboxChanged);
        publish(m_outbox, messages.outbox, &SharingModel::outboxChanged);

        const QString ownID = m_profile ? m_profile->id : m_identity->user.id;
        const QList<SharingMessage> all = messages.inbox + messages.outbox;
        for (const SharingMessage &message : all) {
            const QString peer = peerOf(message, ownID);
            if (!m_knownUsers.contains(peer)) {
                // An id that is not UUID text never becomes a path.
                if (!json::uuidFromText(peer))
                    continue;
                const QString path = QStringLiteral("users/") + peer;
                const SharingUser user = co_await api.get<SharingUser>(path);
                QList<SharingUser> fetched;
                fetched.append(user);
                pinOrSkip(fetched);
            }
            try {
                storeManifest(message.id, manifest(message));
            } catch (...) {
            }
            const auto found = m_manifests.constFind(message.id);
            if (found == m_manifests.constEnd() || !json::uuidFromText(message.id))
                continue;
            try {
                SharingCrypto::validatedFileName(found->name);
            } catch (const AppError &) {
                continue;
            }
            const QString file = QDir(m_root).filePath(QStringLiteral("Downloads/") + message.id +
                                                       QStringLiteral("/Files/") + found->name);
            // A link or a folder at that place is no download, nor is a file of another size.
            if (SharingFiles::isFinishedCopy(file, found->byteCount))
                storeDownload(message.id, file);
        }
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        setStatus(tr8("暂时无法刷新分享，请检查网络。"));
        co_return false;
    }
    reloadPendingTransfers();
    reloadSavedFiles();
    setStatus(tr8("单文件最多 1 GB · 云端保留 7 天"));
    setError(peopleProblem);
    co_return true;
}

} // namespace wm
