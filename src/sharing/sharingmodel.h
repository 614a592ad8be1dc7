#pragma once

#include "cache/localstorageusage.h"
#include "core/async.h"
#include "core/cancellation.h"
#include "platform/servicediscovery.h"
#include "sharing/identityservice.h"
#include "sharing/nearbysharingproof.h"
#include "sharing/publiclinksession.h"
#include "sharing/sharingapi.h"
#include "sharing/sharingidentity.h"
#include "sharing/sharingrecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

namespace wm {

// The one sharing model: the device's sharing identity, the own profile, the friend lists with
// every user's public key pinned in "contacts.json", the inbox and outbox, and the unfinished
// sends and finished downloads under the "Sharing" folder. Main thread only; every published
// property has a `<name>Changed` signal that fires when a write changes its value.
//
// Collaborators come through the constructor (SharedInstances passes the Secret Service store
// and makeSharingAPI; tests pass fakes). Construction runs the start-up: it reads the identity,
// creates the folder, removes abandoned transfer folders, reads the pinned contacts and lists
// the transfers and saved files. Failures are published in `error`, never thrown. With
// `identityReaders` the identity is read on that pool: until it answers the model is busy
// (`isReadingIdentity`), has no identity, and the rest of the start-up waits for the answer.
//
// Folder layout under `root`: "contacts.json"; "Outgoing/<message id>/" with "transfer.json",
// "source" and the chunk cache; "Downloads/<message id>/" with ".partial",
// "partial-state.json", "Files/<name>" and "download.json".
class SharingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<SharingUser> profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(QList<SharingUser> friends READ friends NOTIFY friendsChanged)
    Q_PROPERTY(
        QList<SharingUser> incomingRequests READ incomingRequests NOTIFY incomingRequestsChanged)
    Q_PROPERTY(
        QList<SharingUser> outgoingRequests READ outgoingRequests NOTIFY outgoingRequestsChanged)
    Q_PROPERTY(QList<SharingUser> nearbyUsers READ nearbyUsers NOTIFY nearbyUsersChanged)
    Q_PROPERTY(QList<SharingMessage> inbox READ inbox NOTIFY inboxChanged)
    Q_PROPERTY(QList<SharingMessage> outbox READ outbox NOTIFY outboxChanged)
    Q_PROPERTY(
        QList<PendingShare> pendingTransfers READ pendingTransfers NOTIFY pendingTransfersChanged)
    Q_PROPERTY(QList<LocalSharedFile> savedFiles READ savedFiles NOTIFY savedFilesChanged)
    Q_PROPERTY(std::optional<QString> error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString transferLabel READ transferLabel NOTIFY transferLabelChanged)
    Q_PROPERTY(std::optional<SharingUser> searchResult READ searchResult NOTIFY searchResultChanged)

public:
    struct Collaborators {
        std::function<std::optional<SharingIdentity>()> loadIdentity;
        std::function<void(const SharingIdentity &)> saveIdentity;
        std::function<void()> removeIdentity;
        std::function<SharingAPI(const QString &token)> makeAPI;
        // Optional: without them archiving fails with "账户归档未配置。" and nothing is found.
        std::function<void(const SharingIdentity &)> archiveIdentity;
        std::function<std::optional<SharingIdentity>(const QString &userID)> loadArchivedIdentity;
        std::function<void(const QString &userID)> removeArchivedIdentity;
        // Optional: the identity-service client that renews the account's tokens for a
        // deletion; by default FirebaseAccountClient(configuration).
        std::function<FirebaseAccountClient(const AccountConfiguration &)> makeAccountClient;
        // Optional: without it nearby people are never searched for.
        ServiceDiscovery *discovery = nullptr;
        // Optional: the pool the stored identity is read on (the Secret Service may wait for
        // the user to answer an unlock prompt). Without it the identity is read in place.
        QThreadPool *identityReaders = nullptr;
        NearbyProofLimits nearbyLimits;
    };

    SharingModel(QString root, Collaborators collaborators, QObject *parent = nullptr);

    // appSupportDirectory() + "/Sharing".
    static QString defaultRoot();

    const std::optional<SharingUser> &profile() const { return m_profile; }
    const QList<SharingUser> &friends() const { return m_friends; }
    const QList<SharingUser> &incomingRequests() const { return m_incomingRequests; }
    const QList<SharingUser> &outgoingRequests() const { return m_outgoingRequests; }
    const QList<SharingUser> &nearbyUsers() const { return m_nearbyUsers; }
    const QList<SharingMessage> &inbox() const { return m_inbox; }
    const QList<SharingMessage> &outbox() const { return m_outbox; }
    const QList<PendingShare> &pendingTransfers() const { return m_pendingTransfers; }
    const QList<LocalSharedFile> &savedFiles() const { return m_savedFiles; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error); // the screens write and clear it too
    const QString &status() const { return m_status; }
    bool isBusy() const { return m_isBusy; }
    double progress() const { return m_progress; }
    const QString &transferLabel() const { return m_transferLabel; }
    const std::optional<SharingUser> &searchResult() const { return m_searchResult; }

    const QString &root() const { return m_root; }
    const std::optional<SharingIdentity> &identity() const { return m_identity; }
    const QHash<QString, SharingUser> &knownUsers() const { return m_knownUsers; }
    const QHash<QString, ShareManifest> &manifests() const { return m_manifests; }
    const QHash<QString, QString> &downloads() const { return m_downloads; }
    QUuid accountGeneration() const { return m_accountGeneration.current(); }
    bool isRefreshing() const { return m_refreshing; }
    bool isReadingIdentity() const { return m_readingIdentity; }
    // The identity's token while it is registered with the service.
    std::optional<QString> registeredToken() const;

    // Account hooks of the account model (sharingmodel_account.cpp). Linking and restoring run
    // inside a frame: beginAccountOperation() ... clearBusy(), also when they fail.
    std::optional<AccountRecoveryState> accountRecovery() const;
    std::optional<QString> recoveryCode() const;
    std::optional<AccountRecoveryState> archivedAccountRecovery(const QString &identityID) const;
    void removeArchivedAccount(const QString &identityID);
    std::optional<SharingIdentity> beginAccountOperation();
    // Gives `isBusy` back (kept while the identity is read at start-up); checks nothing. Ends
    // an account frame and a public-link session.
    void clearBusy();
    void updateAccountCredential(const QString &refreshToken, const QString &providerUID);
    AccountRecoveryState prepareAccountLink(const QString &projectID, const QString &providerUID);
    void restoreAccount(const SharingIdentity &opened, const SharingUser &me);
    void signOut();
    // Deletes the account (sharingmodel_deletion.cpp): unless `localOnly`, at the service first
    // (DELETE "me" for an identity without account; else POST "auth/delete" with the stored
    // pending token or a fresh one saved before it is sent; a refused stored token is replaced
    // by a fresh one once), then the account's files and Secret Service items. Downloads stay.
    // Never throws: `status` on success, `error` on failure.
    QCoro::Task<> deleteAccount(bool localOnly);

    // "wrenmantle://friend?data=" + Base64url of the profile's JSON; none without a profile.
    std::optional<QString> friendCode() const;
    // The friend code of any user's record, as above.
    static QString friendCodeOf(const SharingUser &user);
    // The user a friend code carries. Throws "这不是 Wrenmantle 好友码。" for anything that is
    // not one, and the JSON reader's own description when its JSON is not a user.
    static SharingUser readFriendCode(const QString &code);

    // Makes and registers an identity under default names when there is no profile.
    QCoro::Task<> prepareIdentity();
    // Whether an operation did its work, or returned at once because another one held the
    // model busy (and left `error` as it was).
    enum class CallOutcome { ran, refusedWhileBusy };
    // Trims and checks the names, saves the identity before any request, registers (PUT
    // "identities") or changes it (PATCH "me"), verifies the reply, then refreshes. Refused
    // while busy; otherwise its failure is in `error` and success clears it.
    QCoro::Task<CallOutcome> updateProfile(QString username, QString displayName);
    // The service's record of the own user: same id and public key as the identity, else
    // AppError::invalid "分享身份校验失败。". Saves the identity as registered, then publishes.
    void applyServerProfile(const SharingUser &record);

    // The model's one pass with the service: own record, friends, all message pages, pins,
    // manifests, then the local records again. Asked for while the start-up reads the
    // identity, it runs once that has ended.
    QCoro::Task<> refresh();
    // Pins a user's key: AppError::invalid "好友身份无效。" for a bad id or key,
    // "好友密钥发生变化，需要重新核对身份。" when another key is pinned. Writes "contacts.json"
    // only when something changed.
    void pinContact(const SharingUser &user);
    // Opens a message's manifest with the peer's pinned key only.
    ShareManifest manifest(const SharingMessage &message) const;

    // Sending (sharingmodel_send.cpp). `send` snapshots one regular file of at most 1 GiB into
    // "Outgoing/<new id>/source", seals its manifest to the recipient's pinned key, writes
    // "transfer.json" and only then uploads; `resume` uploads a listed pending transfer again.
    // Both publish their outcome and never throw. `cancel` is checked before every chunk.
    // `send` is refused while busy (and leaves `error` alone); otherwise a failure, also of a
    // path that is not absolute, is in `error`, and an upload that finished clears it. When
    // the refresh after a finished upload fails, `error` says that the file was sent and why
    // the lists could not be refreshed.
    enum class SendOutcome { refusedWhileBusy, failed, sent };
    QCoro::Task<SendOutcome> send(QString file, SharingUser recipient,
                                  CancellationToken cancel = {});
    QCoro::Task<> resume(PendingShare transfer, CancellationToken cancel = {});
    // Creates (or meets) the message, sends the chunks the service lacks, commits, and then
    // removes "transfer.json" before the rest of the folder. Throws; leaves `isBusy` alone.
    QCoro::Task<> uploadPending(PendingShare transfer, CancellationToken cancel = {});
    // `byteCount` + 32 MiB must be available at `at`; unknown passes.
    static void ensureFreeSpace(qint64 byteCount, const QString &at);

    // Receiving (sharingmodel_download.cpp): one inbox message into
    // "Downloads/<id>/Files/<name>", with a checkpoint after every chunk. The finished file's
    // path, or none (failures are published).
    QCoro::Task<std::optional<QString>> download(SharingMessage message,
                                                 CancellationToken cancel = {});

    // Removal (sharingmodel_removal.cpp).
    QCoro::Task<> deleteMessage(SharingMessage message);
    QCoro::Task<> cancelTransfer(PendingShare transfer);
    void removeDownload(const LocalSharedFile &file);

    // The public-link model's session and the storage upkeep (sharingmodel_publiclinks.cpp).
    // Takes `isBusy` (AppError::unavailable "请先等待当前传输完成。" while busy or while the
    // account is being deleted); with `requireAccount` a registered identity is needed
    // ("请先创建分享账户。") and its session is returned. The caller gives the flag back with
    // clearBusy().
    std::optional<PublicLinkSession> publicLinkSession(bool requireAccount);
    // The same session without the busy flag; none without a registered identity.
    std::optional<PublicLinkSession> currentPublicLinkSession() const;
    QCoro::Task<LocalStorageUsage> measureStorageUsage();
    QCoro::Task<qint64> clearCaches();
    // HKDF-SHA256 of the identity's private key, salt its user id, info
    // SharingLabels::localLinks, 32 bytes.
    static QByteArray localLinksKey(const SharingIdentity &identity);

    // People (sharingmodel_friends.cpp). Each waits for the start-up's read of the identity
    // (see refresh), then needs an identity, does nothing while the account is being deleted,
    // and drops its outcome (failure included) once the account changed; failures are
    // published in `error`. Several may run at once; none uses `isBusy`.
    // Search: lower-cased, "@" and white space stripped at both ends, exact user name; the
    // first user found is pinned, then shown in `searchResult`.
    QCoro::Task<> search(QString username);
    // POST "friends" after pinning the user; nothing for one's own user. Refreshes after.
    QCoro::Task<> requestFriend(SharingUser user);
    QCoro::Task<> acceptFriend(SharingUser user);
    QCoro::Task<> removeFriend(SharingUser user);
    // A friend code ("wrenmantle://friend?data=…"): the service's record of its id must carry
    // the code's key; then requestFriend with that record.
    QCoro::Task<> addFriend(QString code);
    // Labels of a message row. What they give follows the opened manifests, the pinned
    // contacts and the finished downloads, none of them published: `messageDetailsChanged`
    // says when it may read differently.
    QString fileName(const SharingMessage &message) const;
    QString friendName(const SharingMessage &message) const;
    // The message's finished download while it is still a regular file of its size.
    std::optional<QUrl> downloadedFile(const SharingMessage &message) const;

    // Nearby people (sharingmodel_nearby.cpp): advertises the own user id as "_wmpeople._tcp"
    // and lists the users found nearby whose device proved its key. Needs a registered
    // identity and the `discovery` collaborator.
    void startNearby();
    // Withdraws, stops browsing and empties `nearbyUsers`.
    void stopNearby();
    // One pass over a browse result set (user id → endpoint), under the discovery period
    // `generation`.
    QCoro::Task<> resolveNearby(QMap<QString, ServiceEndpoint> endpoints, QUuid generation);

    void reloadPendingTransfers();
    void reloadSavedFiles();
    void removeAbandonedTransferFolders();
    // The finished download in one "Downloads" entry, or none.
    std::optional<LocalSharedFile> savedFile(const QString &folder);

Q_SIGNALS:
    void profileChanged();
    void friendsChanged();
    void incomingRequestsChanged();
    void outgoingRequestsChanged();
    void nearbyUsersChanged();
    void inboxChanged();
    void outboxChanged();
    void pendingTransfersChanged();
    void savedFilesChanged();
    void errorChanged();
    void statusChanged();
    void isBusyChanged();
    void progressChanged();
    void transferLabelChanged();
    void searchResultChanged();
    // fileName, friendName or downloadedFile may give something else for a listed message: a
    // manifest was opened, a contact pinned or renamed, a download finished or removed. A
    // refresh announces it once, when it ends, after the lists it published.
    void messageDetailsChanged();

private:
    // Fixtures write the published values below directly through SharingModelTestAccess in
    // tests/support.
    friend class SharingModelTestAccess;
    void startUp();
    QCoro::Task<> readIdentityThenStart();
    // The stored identity, read on `identityReaders` when there is one. When the model is
    // destroyed meanwhile the awaiting coroutine is never resumed.
    QCoro::Task<std::optional<SharingIdentity>> readIdentity();
    // Awaited by what needs the identity: goes on at once unless the start-up's read runs, else
    // once the start-up has ended (never when the model is destroyed first).
    struct IdentityRead {
        SharingModel *model;
        bool await_ready() const noexcept { return !model->m_readingIdentity; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            model->m_awaitingIdentity.push_back(waiting);
        }
        void await_resume() const noexcept {}
    };
    // The start-up after the identity was read: the profile, the folder, an interrupted account
    // switch, housekeeping, the pinned contacts and the local records. False (with `error`)
    // when it stopped on the way.
    bool finishStartUp();
    // Finishes a start-up that stopped after the identity was read or could not read it (a
    // locked keyring): nothing may pin keys or list files before the pinned contacts and the
    // folder are loaded, or the service's keys would replace the pinned ones.
    bool ensureStartedUp();
    void loadContacts();
    void setProfile(const std::optional<SharingUser> &profile);
    void setStatus(const QString &status);
    void setBusy(bool busy);
    // A write of a published property is announced when it changes the value.
    template <typename T> void publish(T &field, const T &value, void (SharingModel::*signal)())
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*signal)();
    }
    // Writes of the message details behind the row labels; a write that changes something is
    // announced at once, or at the end of a running refresh.
    void storeManifest(const QString &id, const ShareManifest &manifest);
    void storeDownload(const QString &id, const QString &file);
    void noteMessageDetails();
    void announceMessageDetails();
    QCoro::Task<> registerIdentity(QString username, QString displayName);
    QCoro::Task<QString> freshDeletionToken(SharingAPI api);
    void removeAccountLocally();
    // No identity, profile, friends, messages, transfers or caches; the folder is not touched.
    void clearAccountState();
    // The refresh; false when it ran and failed (the failure is in `error`), also when the
    // start-up could not be finished for it. A refresh that did not run is no failure.
    QCoro::Task<bool> refreshReporting();
    QCoro::Task<bool> runRefresh(SharingAPI api);
    // The refresh after an upload finished: its failure is reported as one of a file that
    // was sent, so that the banner does not read as a failed send.
    QCoro::Task<> refreshAfterSending();
    // The collaborators' API, held by this model: a request still out when the model is
    // destroyed never resumes the coroutine that made it.
    SharingAPI heldAPI(const QString &token) const;
    void setProgress(double progress);
    void setTransferLabel(const QString &label);
    QString transferFolder(const QString &id) const;
    struct PeopleOperation;
    // None without an identity or while the account is being deleted.
    std::optional<PeopleOperation> beginPeopleOperation();
    // Pins the user (or only checks its id), sends one change, then refreshes.
    QCoro::Task<> changeFriendship(PeopleOperation operation, SharingUser user, bool pin,
                                   QByteArray method, QString path,
                                   std::optional<QJsonObject> body);

    QString m_root;
    Collaborators m_collaborators;

    std::optional<SharingUser> m_profile;
    QList<SharingUser> m_friends;
    QList<SharingUser> m_incomingRequests;
    QList<SharingUser> m_outgoingRequests;
    QList<SharingUser> m_nearbyUsers;
    QList<SharingMessage> m_inbox;
    QList<SharingMessage> m_outbox;
    QList<PendingShare> m_pendingTransfers;
    QList<LocalSharedFile> m_savedFiles;
    std::optional<QString> m_error;
    QString m_status;
    bool m_isBusy = false;
    double m_progress = 0;
    QString m_transferLabel;
    std::optional<SharingUser> m_searchResult;

    std::optional<SharingIdentity> m_identity;
    QHash<QString, SharingUser> m_knownUsers;
    QHash<QString, ShareManifest> m_manifests;
    QHash<QString, QString> m_downloads;
    Generation m_accountGeneration;
    bool m_refreshing = false;
    bool m_refreshAgain = false;        // asked for while one ran: it runs once more
    bool m_messageDetailsStale = false; // changed during a refresh, not yet announced
    bool m_deletingAccount = false;
    bool m_startedUp = false; // the whole start-up ran
    bool m_readingIdentity = false;
    std::vector<std::coroutine_handle<>> m_awaitingIdentity;

    // Nearby people: running while `m_browser` is set.
    std::unique_ptr<ServiceBrowser> m_browser;
    std::unique_ptr<ServiceAdvertiser> m_advertiser;
    std::unique_ptr<NearbyProofListener> m_listener;
    Generation m_discoveryGeneration;
    QUuid m_nearbyResolutionGeneration;
    const QDateTime m_cacheSessionStarted = QDateTime::currentDateTimeUtc();
};

} // namespace wm
