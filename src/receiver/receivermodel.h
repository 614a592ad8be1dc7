#pragma once

#include "cache/cachemaintenancedriver.h"
#include "cache/cachemaintenancehost.h"
#include "core/clipboardcapture.h"
#include "core/clipboardwriter.h"
#include "core/localizedtext.h"
#include "core/pairingconfiguration.h"
#include "core/receivedclip.h"
#include "receiver/receiverledger.h"
#include "receiver/receiverports.h"
#include "receiver/receivertiming.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace wm {

class HttpClient;
class LedgerFileWriter;
class Pasteboard;
class PairingStore;
class PendingRelayPairing;
class Preferences;
class RunControl;
using RelayPollControl = RunControl;

// The one central model: it owns the pairing, the clip history with its ledger file, the
// connections to the paired device and the cache maintenance driver. Screens read its published
// state (a getter and a `<name>Changed` signal emitted when the value changes; a public setter
// only where screens may write the value) and call its operations. The cache part of that state
// (policy, plan, busy flag, status, error) is published by the driver, which also schedules the
// passes; the model's getters read it there. Everything runs on the thread that made it (the GUI
// thread).
class ReceiverModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 leaseSeconds = 86'400;
    static constexpr char recordingPreferenceKey[] = "wrenmantle.clipboardRecording.enabled";

    // What the application decides; in production: no pairing (read from `pairingStore`), the
    // application folder, the system clipboard, networking on, the user's settings.
    struct Parameters {
        std::optional<PairingConfiguration> configuration;
        std::optional<QString> storageDirectory;
        Pasteboard *pasteboard = nullptr; // required; must outlive the model
        bool allowsNetworking = true;
        Preferences *preferences = nullptr; // required; must outlive the model
        std::optional<QString> cacheTemporaryDirectory;
        std::function<bool()> cacheBusyOverride; // replaces cache maintenance's busy check
        std::function<void()> beforeCacheApply;  // runs before a cache cleanup is applied
        const PairingStore *pairingStore = nullptr; // read when no configuration is given
        // Where relay setup keeps a pairing it has not applied yet; null: none is kept.
        const PendingRelayPairing *pendingRelayPairing = nullptr;
    };

    // The neighbours. Any of them may be missing: the model then leaves that work out.
    struct Collaborators {
        HttpClient *http = nullptr; // for the relay; null: HttpClient::shared()
        std::shared_ptr<LocalReceiverFactory> localReceivers;
        std::shared_ptr<DeviceInboxSenderFactory> inboxSenders;
        std::shared_ptr<DevicePacketProbe> devicePackets;
        std::shared_ptr<DeviceFileSending> fileSender;
        QList<QPointer<CacheBusySource>> busySources; // sharing, public links, vault
        // Asked by cache maintenance's busy check after those, not watched: the history sync.
        QPointer<CacheBusySource> cloudHistoryBusy;
        // Runs the cache maintenance passes; null: none runs.
        std::shared_ptr<CacheMaintenanceRunning> cacheMaintenance;
        std::function<QDateTime()> clock; // null: the current time
        ReceiverTiming timing;
        std::shared_ptr<CloudHistorySyncing> cloudHistory; // null: no history sync
        std::shared_ptr<FileManagerRevealing> fileManager;
        std::shared_ptr<IdentityTokenSource> identityTokens; // the sharing account
        // True when the clipboard's current content was copied inside this application; such
        // copies are not recorded. Null: never.
        std::function<bool()> copiedInsideApplication;
        // True when the user is signed in to the sharing service. Null: not signed in.
        std::function<bool()> signedInToSharing;
        // This computer's name for the clips it records. Null: the host name.
        std::function<QString()> computerName;
    };

    ReceiverModel(Parameters parameters, Collaborators collaborators, QObject *parent = nullptr);
    ~ReceiverModel() override;

    // ---- published state ----------------------------------------------------------------------
    const std::optional<PairingConfiguration> &configuration() const { return m_configuration; }
    const QList<ReceivedClip> &clips() const { return m_clips; }
    const QSet<QUuid> &savedIDs() const { return m_savedIDs; }
    bool paused() const { return m_paused; }
    bool localReady() const { return m_localReady; }
    bool cloudReady() const { return m_cloudReady; }
    bool pairingBusy() const { return m_pairingBusy; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> value);
    const std::optional<QUuid> &copiedID() const { return m_copiedID; }
    const QString &search() const { return m_search; }
    void setSearch(QString value);
    const QString &category() const { return m_category; }
    void setCategory(QString value);
    const QString &section() const { return m_section; }
    void setSection(QString value);
    const QString &relayURLText() const { return m_relayURLText; }
    void setRelayURLText(QString value);
    const QString &setupToken() const { return m_setupToken; }
    void setSetupToken(QString value);
    bool clipboardRecordingEnabled() const { return m_clipboardRecordingEnabled; }
    const QString &recordingStatus() const { return m_recordingStatus; }
    const QList<ClipboardFileCandidate> &pendingClipboardFiles() const
    {
        return m_pendingClipboardFiles;
    }
    const QString &sendStatus() const { return m_sendStatus; }
    int sendPendingCount() const { return m_sendPendingCount; }
    const std::optional<QString> &sendError() const { return m_sendError; }
    void setSendError(std::optional<QString> value);
    bool showDeviceSend() const { return m_showDeviceSend; }
    void setShowDeviceSend(bool value);
    // The cache state, read from the driver (its setters and change signals are there).
    const CachePolicy &cachePolicy() const { return m_cacheDriver->cachePolicy(); }
    const std::optional<CacheCleanupPlan> &cachePlan() const { return m_cacheDriver->cachePlan(); }
    bool cacheMaintenanceBusy() const { return m_cacheDriver->cacheMaintenanceBusy(); }
    const QString &cacheStatus() const { return m_cacheDriver->cacheStatus(); }
    const std::optional<QString> &cacheError() const { return m_cacheDriver->cacheError(); }
    // True from construction until the stored pairing has been read (the secret store may wait
    // for the user to unlock it) and the rest of start-up has run.
    bool loading() const { return m_loading; }

    // ---- derived values -----------------------------------------------------------------------
    bool isPaired() const { return m_configuration.has_value(); }
    const QString &storageDirectory() const { return m_storageDirectory; }
    QString ledgerPath() const;
    LocalizedText statusText() const;
    QList<ReceivedClip> visibleClips() const;

    // ---- other state read by neighbours and tests ----------------------------------------------
    const ReceiverLedger &ledger() const { return m_ledger; }
    qint64 cacheRevision() const { return m_cacheRevision; }
    // The clip the screens show: cache cleanup keeps it. Set by the history selection.
    const std::optional<QUuid> &clipOnScreen() const { return m_clipOnScreen; }
    // A new clip on screen raises the cache revision and renews the clip's lease.
    void setClipOnScreen(std::optional<QUuid> value);
    bool cacheLedgerReadable() const { return m_cacheLedgerReadable; }
    bool cacheProtectionBlocked() const { return m_cacheProtectionBlocked; }
    const QString &cacheTemporaryDirectory() const { return m_cacheTemporaryDirectory; }
    const QDateTime &cacheSessionStarted() const { return m_cacheSessionStarted; }
    bool allowsNetworking() const { return m_allowsNetworking; }
    bool usesCloudHistory() const { return m_usesCloudHistory; }
    std::optional<qint64> ownPasteboardChangeCount() const { return m_ownPasteboardChangeCount; }
    qint64 observedPasteboardChangeCount() const { return m_observedPasteboardChangeCount; }
    QUuid connectionGeneration() const { return m_connectionGeneration; }
    bool hasLocalReceiver() const { return m_localReceiver != nullptr; }
    bool hasRelayTask() const { return m_relayTask != nullptr; }
    DeviceInboxSenderHandle *inboxSender() const { return m_inboxSender.get(); }
    // True while a cache maintenance pass has been asked for and not yet run.
    bool maintenancePassPending() const { return m_cacheDriver->hasPendingRun(); }
    // The cache maintenance driver: it schedules the passes, holds the policy and publishes the
    // cache state. Made with the model and ends with it.
    CacheMaintenanceDriver &cacheMaintenance() const { return *m_cacheDriver; }
    // What runs the passes (Collaborators::cacheMaintenance), or null.
    CacheMaintenanceRunning *cacheMaintenanceRunner() const
    {
        return m_collaborators.cacheMaintenance.get();
    }
    // The busy flags cache maintenance waits for: the file send queue, then busySources.
    QList<QPointer<CacheBusySource>> cacheBusySources() const;
    bool syncingHistory() const { return m_syncingHistory; }
    bool syncHistoryAgain() const { return m_syncHistoryAgain; }
    const QSet<QUuid> &deletedDuringCloudSync() const { return m_deletedDuringCloudSync; }
    Pasteboard &pasteboard() const { return *m_pasteboard; }
    Preferences &preferences() const { return *m_preferences; }
    QDateTime now() const;
    // Ledger writes that reached the disk (writes of unchanged bytes are skipped).
    qint64 ledgerWritesDone() const;
    // Waits until every queued ledger write has been made.
    void drainLedgerWrites();
    // True until the first relay batch after a ledger that could not be read and whose relay
    // position could not be recovered: that batch may replay old clips.
    bool relayCatchUpPending() const { return m_relayCatchUp; }
    void endRelayCatchUp() { m_relayCatchUp = false; }

    // ---- operations -----------------------------------------------------------------------------
    // Takes one sealed packet from a transport started with `pairing` under `generation` (none:
    // not compared). Returns normally only once the clip's id is in the ledger file; throws
    // ReceiverError or the failure of the clip writer or of the ledger write. The clip reaches
    // the clipboard only after the file holds it: a refused clip changes neither the clipboard,
    // the history nor the storage folder. A clip the history lists is never taken again. With
    // `catchingUp` (the relay's replay after an unreadable ledger) no clip goes onto the
    // clipboard and ids of the set-aside ledger count as processed.
    void acceptIncoming(const QByteArray &packet, const PairingConfiguration &pairing,
                        const std::optional<QUuid> &generation, bool catchingUp = false);

    // A packet the local receiver read, handed on as acceptIncoming() does. A clip this
    // computer could not keep (a full disk, a clipboard that refused it) is also told to the
    // user in `error`, until a packet is taken again; the sender hears "refused" either way.
    void acceptLocalPacket(const QByteArray &packet, const PairingConfiguration &pairing,
                           const QUuid &generation);

    // The local receiver's state report; applied on the model's thread later.
    void localReceiverStateChanged(bool ready, const std::optional<QString> &message,
                                   const QUuid &generation);

    // Writes the ledger value to "receiver-ledger.json" now, after any queued write; nothing is
    // written when the file already holds these bytes. Throws the file system's failure.
    void saveLedger(const ReceiverLedger &ledger);
    void saveLedger() { saveLedger(m_ledger); }
    // Writes the current ledger later, off this thread, in order with every other write. A
    // failure blocks cache cleanup and is handed to `failed`.
    void queueLedgerWrite(std::function<void()> failed = {});
    // Renews the cache lease of one history clip, when the ledger keeps leases and lists it.
    void touchLease(const QUuid &id);

    // The file send queue's delivery hook: hands a file offer of a job made under `job` to the
    // inbox sender. Throws ReceiverError::unavailable when unpaired or paired differently from
    // the job, AppError "请先连接你的设备。" without a sender, or the sender's refusal.
    void enqueueDeviceMessage(const DeviceInboxMessage &message, const PairingConfiguration &job);

    void makeInboxSender();
    void startConnections();
    void stopConnections();
    void togglePaused();

    // The driver's timer and busy-source subscriptions, then a first request.
    void startCacheMaintenance() { m_cacheDriver->startCacheMaintenance(); }
    // A debounced pass, unless networking is off, a pass runs or one waits (the driver decides).
    void scheduleCacheMaintenance() { m_cacheDriver->scheduleCacheMaintenance(); }
    // One pass through Collaborators::cacheMaintenance; nothing without it.
    QCoro::Task<> maintainCache(bool reclaimAll, bool previewOnly);
    // Cache maintenance takes clips out of the history: writes a copy of the ledger without them
    // and with their ids among the evicted ones (throwing the write's failure, nothing changed),
    // then adopts it and announces `clipsEvicted` (receivermodel_cache.cpp).
    void evictHistoryClips(const QSet<QUuid> &ids);

    // ---- iCloud history (receivermodel_cloudhistory.cpp) ----
    // Starts an iCloud history pass in its own task when iCloud history is in use, always from
    // the event loop (never inside the caller). Passes never overlap: asking during a pass makes
    // exactly one more pass follow it.
    void syncCloudHistory();
    // The same, awaitable; ends when the pass (and any pass asked for meanwhile) has ended.
    QCoro::Task<> runCloudHistorySync();
    // Applies one remote answer to the history. Throws the clip writer's or the ledger write's
    // failure; nothing of the model has changed then.
    void mergeCloudHistory(const CloudHistorySyncResult &result);

    // ---- recording and sending to the device (receivermodel_recording.cpp) ----
    // One look at the clipboard; runs after every change the clipboard announces.
    void checkPasteboard();
    void setClipboardRecording(bool enabled);
    void clearPendingClipboardFiles();
    // Stores a clip copied on this computer as the newest history entry. Throws the writer's
    // or the ledger write's failure; the history is unchanged then.
    void addLocalClip(const ClipboardPayload &payload);
    // Captures `pasteboard` and sends its clip to the paired device. True when it held files,
    // which are set aside for the file send queue instead. Throws AppError.
    bool send(const Pasteboard &pasteboard);
    // Sends this model's clipboard; a failure goes to sendError. Opens the device-send sheet.
    void sendCurrentClipboard();
    // Hands the set-aside files to the file send queue.
    QCoro::Task<> sendClipboardFiles();
    // The device-send sheet's retry.
    void resumeDeviceSending();

    // ---- history commands (receivermodel_commands.cpp) ----
    void copy(const ReceivedClip &clip);
    void toggleSaved(const ReceivedClip &clip);
    void deleteClips(const QSet<QUuid> &ids);
    // Puts the pairing link on the clipboard, marked as a secret.
    void copyPairingLink();
    void showInFileManager(const ReceivedClip &clip);

    // ---- pairing (receivermodel_relaysetup.cpp) ----
    // Makes `configuration` the active pairing: validates and stores it, rebinds the ledger,
    // remakes the sender and restarts the connections. Throws the validation's, the secret
    // store's or the ledger write's failure.
    void applyConfiguration(const PairingConfiguration &configuration);
    // Sets up the pairing through the relay typed in the connection settings, or without any
    // relay when `nearbyOnly`. Failures go to `error`.
    // On success `relayPairingApplied` follows.
    QCoro::Task<> connectRelay(bool nearbyOnly);
    // Fills the connection settings form from the pairing, clears the error and emits
    // `connectionSettingsRequested`.
    void openConnectionSettings();
    // The connection settings went away: the setup key field is emptied.
    void connectionSettingsDismissed();

    // Moves the relay position forward (never back) and queues a ledger write.
    void advanceRelayCursor(qint64 position);

    // The relay loop of one connection generation.
    static QCoro::Task<> pollRelay(QPointer<ReceiverModel> model, PairingConfiguration pairing,
                                   QUuid generation, std::shared_ptr<RelayPollControl> control);

Q_SIGNALS:
    void configurationChanged();
    void loadingChanged();
    void clipsChanged();
    void savedIDsChanged();
    void pausedChanged();
    void localReadyChanged();
    void cloudReadyChanged();
    void pairingBusyChanged();
    void errorChanged();
    void copiedIDChanged();
    void searchChanged();
    void categoryChanged();
    void sectionChanged();
    void relayURLTextChanged();
    void setupTokenChanged();
    void clipboardRecordingEnabledChanged();
    void recordingStatusChanged();
    void pendingClipboardFilesChanged();
    void sendStatusChanged();
    void sendPendingCountChanged();
    void sendErrorChanged();
    void showDeviceSendChanged();

    // An iCloud history pass was asked for (after every stored clip).
    void cloudHistoryPassRequested();
    // connectRelay made a pairing and applied it; the phone now needs the new pairing code.
    void relayPairingApplied();
    // openConnectionSettings prepared the form: the connection settings are to be shown.
    void connectionSettingsRequested();

    // What happened to the history, for the selection over it (announced once the clips and
    // favourites show the change):
    // the ledger was read at start-up;
    void historyLoaded();
    // a clip received or recorded here became the newest entry;
    void newestClipAdded(const QUuid &id);
    // the user deleted these clips;
    void clipsDeleted(const QSet<QUuid> &ids);
    // cache maintenance took these clips out;
    void clipsEvicted(const QSet<QUuid> &ids);
    // a history sync answer was merged in;
    void historyMerged();
    // the search, the category or the favourites changed what is visible (also announced for
    // an unchanged search or category);
    void historyFilterApplied();
    // a section was chosen, also the one shown already.
    void sectionChosen();

private:
    // Published values only the model itself changes (test fixtures reach them through
    // ReceiverModelTestAccess in tests/support).
    friend class ReceiverModelTestAccess;
    void setConfiguration(std::optional<PairingConfiguration> value);
    void setClips(QList<ReceivedClip> value);
    void setSavedIDs(QSet<QUuid> value);
    void setPaused(bool value);
    void setLocalReady(bool value);
    void setCloudReady(bool value);
    void setPairingBusy(bool value);
    void setCopiedID(std::optional<QUuid> value);
    void setClipboardRecordingEnabled(bool value);
    void setPendingClipboardFiles(QList<ClipboardFileCandidate> value);
    void setRecordingStatus(QString value);
    void setSendStatus(QString value);
    void setSendPendingCount(int value);
    void setLoading(bool value);

    // Start-up after the pairing was read: steps from the pairing on, in their fixed order.
    // `failure` is the description of a failed read.
    void finishStartUp(std::optional<PairingConfiguration> pairing,
                       const std::optional<QString> &failure);
    QCoro::Task<> readPairingThenStart(const PairingStore *store);
    // Reads the ledger file; `bind` and `rewrite` follow when the pairing could be read.
    void loadLedgerAtStartUp(bool pairingReadable);
    void failStartUp(const QString &description);
    void useUnreadableLedger(const QByteArray &bytes);
    bool clipFolderExists(const QUuid &id) const;
    // The clip writer's storing half, leaving nothing behind on disk when it fails (unless the
    // folder was there before); its data errors become ReceiverError::invalidPayload.
    ClipboardWriter::Stored storeClip(const ClipboardPayload &payload,
                                      bool prepareClipboardContent, bool folderExisted);
    // Removes the stored folder of a clip the history does not list.
    void discardClipFolder(const QUuid &id);
    // Captures the content read for clipboard change `changeCount` (the rest of the look that
    // checkPasteboard() began); nothing when a later change came meanwhile.
    void captureCopy(qint64 changeCount, const QString &sourceDevice,
                     const PasteboardContent &content);
    // Records a copy read at clipboard change `changeCount` once the clipboard has counted every
    // change made before the read; dropped when a later change came meanwhile.
    void recordCopy(qint64 changeCount, const ClipboardPayload &payload);
    // Marks the clip processed and leased in `changed` and writes it; a refused write takes
    // away the clip's folder (unless it was there before) and is thrown.
    void commitReceivedClip(const ClipboardPayload &payload, ReceiverLedger &changed,
                            bool folderExisted);
    // A clip not newer than the latest one: into the history at its date, not on the clipboard.
    void keepOlderClip(const ClipboardPayload &payload);
    void mirrorInboxSender();
    QString sourceDeviceName() const;
    void acceptClip(const ClipboardPayload &payload, const QDateTime &dated);
    // Makes the cache maintenance driver over this model (receivermodel_cache.cpp).
    void makeCacheMaintenance(Parameters &parameters);
    // The pass a debounced request of the driver starts.
    QCoro::Task<> runAutomaticMaintenance();

    // published
    std::optional<PairingConfiguration> m_configuration;
    QList<ReceivedClip> m_clips;
    QSet<QUuid> m_savedIDs;
    bool m_paused = false;
    bool m_localReady = false;
    bool m_cloudReady = false;
    bool m_pairingBusy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_localStateError; // the error the listener's state put up
    std::optional<QString> m_localRefusalError; // the error a clip we could not keep put up
    std::optional<QUuid> m_copiedID;
    QString m_search;
    QString m_category;
    QString m_section;
    QString m_relayURLText;
    QString m_setupToken;
    bool m_clipboardRecordingEnabled = false;
    QString m_recordingStatus;
    QList<ClipboardFileCandidate> m_pendingClipboardFiles;
    QString m_sendStatus;
    int m_sendPendingCount = 0;
    std::optional<QString> m_sendError;
    bool m_showDeviceSend = false;
    bool m_loading = false;

    // not published
    Collaborators m_collaborators;
    ReceiverLedger m_ledger;
    std::unique_ptr<LocalReceiverHandle> m_localReceiver;
    // The running relay polling loop's control (cancel flag and wake-up), not a task object;
    // null while no loop runs.
    std::shared_ptr<RelayPollControl> m_relayTask;
    std::unique_ptr<DeviceInboxSenderHandle> m_inboxSender;
    QMetaObject::Connection m_senderObservation;
    qint64 m_cacheRevision = 0;
    std::optional<QUuid> m_clipOnScreen;
    bool m_cacheLedgerReadable = false;
    bool m_cacheProtectionBlocked = false;
    QString m_cacheTemporaryDirectory;
    QDateTime m_cacheSessionStarted;
    bool m_allowsNetworking = true;
    std::optional<qint64> m_ownPasteboardChangeCount;
    qint64 m_observedPasteboardChangeCount = 0;
    Preferences *m_preferences = nullptr;
    QUuid m_connectionGeneration;
    bool m_usesCloudHistory = false;
    QSet<QUuid> m_deletedDuringCloudSync;
    bool m_syncingHistory = false;
    bool m_syncHistoryAgain = false;
    const PairingStore *m_pairingStore = nullptr;
    const PendingRelayPairing *m_pendingRelayPairing = nullptr;
    QString m_storageDirectory;
    Pasteboard *m_pasteboard = nullptr;
    std::unique_ptr<LedgerFileWriter> m_ledgerWriter;
    // After an unreadable ledger without a recoverable relay position: the ids found in its
    // bytes, and whether the first relay batch is still to come.
    QSet<QUuid> m_setAsideIDs;
    bool m_relayCatchUp = false;
    // Cache maintenance: the driver and what answers its questions from this model. Declared
    // last so that they end first, while what they read is still there.
    std::unique_ptr<CacheMaintenanceHost> m_cacheHost;
    std::unique_ptr<CacheMaintenanceDriver> m_cacheDriver;
};

} // namespace wm
