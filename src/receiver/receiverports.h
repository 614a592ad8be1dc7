#pragma once

#include "cache/cachebusysource.h"
#include "core/clipboardcapture.h"
#include "core/clipboardpayload.h"
#include "core/pairingconfiguration.h"
#include "platform/filemanagerrevealing.h"
#include "transport/deviceinboxmessage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// The narrow doors through which the receiver model reaches its neighbours: the local-network
// listener, the device inbox sender, the opener of our own device packets, the device file send
// queue and the cache maintenance pass. The busy flags that ask for cache maintenance are
// CacheBusySource objects. Each concrete neighbour gets a small adapter; tests use the fakes in
// tests/support/.
namespace wm {

class ReceiverModel;

// ---- Local-network receiver -------------------------------------------------------------------

// What a running listener reports back. Both are called on the model's thread or on the
// listener's own thread; the model hops to its own thread itself.
struct LocalReceiverCallbacks {
    // One packet read from a connection. Returning normally answers an accepted receipt,
    // throwing answers a refused one.
    std::function<void(const QByteArray &packet)> packet;
    // Listening or not, with the reason when it cannot listen.
    std::function<void(bool ready, const std::optional<QString> &message)> state;
};

// A running listener; destroying or stopping it closes it for good.
class LocalReceiverHandle {
public:
    virtual ~LocalReceiverHandle() = default;
    virtual void stop() = 0;
};

class LocalReceiverFactory {
public:
    virtual ~LocalReceiverFactory() = default;
    // Starts listening for the pairing under its service name (`configuration.serviceName`).
    virtual std::unique_ptr<LocalReceiverHandle> start(const PairingConfiguration &configuration,
                                                       LocalReceiverCallbacks callbacks) = 0;
};

// ---- Device inbox sender ----------------------------------------------------------------------

// The sender of messages to the paired device, for one pairing. It publishes its status line,
// the number of messages waiting in the device outbox and its last failure; `stateChanged` is
// emitted after any of them changed.
class DeviceInboxSenderHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceInboxSenderHandle() override = default;

    virtual QString status() const = 0;
    virtual int pendingCount() const = 0;
    virtual std::optional<QString> error() const = 0;

    // Starts looking for the device and the delivery loops; stop() ends them and drops stale work.
    virtual void start() = 0;
    virtual void stop() = 0;

    // Seals the message for the sender's pairing, stores it in the device outbox and starts a
    // delivery pass. Throws when the message is invalid or the outbox refuses it. A sender that
    // cannot send refuses as if there were none.
    virtual void send(const DeviceInboxMessage &message);
    // Starts the delivery runs that are due (a retry asked for by the user).
    virtual void deliverPending() {}

Q_SIGNALS:
    void stateChanged();
};

class DeviceInboxSenderFactory {
public:
    virtual ~DeviceInboxSenderFactory() = default;
    // A sender for the pairing whose device outbox lives inside `directory`.
    virtual std::unique_ptr<DeviceInboxSenderHandle> make(const PairingConfiguration &configuration,
                                                          const QString &directory) = 0;
    // The pairing changes from `from` to `to`: messages still queued under `from` in
    // `directory` move to the queue of `to` when the channel and key stay, and are dropped
    // otherwise. Throws when the old queue cannot be removed.
    virtual void carryOverQueue(const PairingConfiguration & /*from*/,
                                const PairingConfiguration & /*to*/,
                                const QString & /*directory*/)
    {}
};

// ---- Our own device packets -------------------------------------------------------------------

// The relay channel carries both directions, so our own messages to the device come back in
// every poll. True when the bytes open as a version-2 device packet sealed for the pairing.
class DevicePacketProbe {
public:
    virtual ~DevicePacketProbe() = default;
    virtual bool opensAsDevicePacket(const QByteArray &packet,
                                     const PairingConfiguration &configuration) const = 0;
};

// ---- Device file send queue -------------------------------------------------------------------

// The queue that sends large files to the user's devices. The model hands it the current pairing
// while connected and resets it when the connection stops.
class DeviceFileSending : public CacheBusySource {
    Q_OBJECT
public:
    // Hands a file offer of a job to the paired device; the job's own pairing comes with it.
    // Throws when the offer cannot be taken.
    using EnqueueHandler =
        std::function<void(const DeviceInboxMessage &message, const PairingConfiguration &job)>;

    using CacheBusySource::CacheBusySource;
    ~DeviceFileSending() override = default;

    virtual void setEnqueueHandler(EnqueueHandler handler) = 0;

    // Keeps the pairing and resumes the worker.
    virtual void update(const PairingConfiguration &configuration) = 0;
    // Renews the queue's generation, drops its worker, forgets the pairing and clears `busy`.
    virtual void reset() = 0;
    // Takes files copied on this computer as a new send job for the device of `configuration`,
    // announced as sent by `sourceDevice`; true when the queue took them. A queue that cannot
    // take files answers false.
    virtual QCoro::Task<bool> enqueueFiles(QList<ClipboardFileCandidate> files,
                                           PairingConfiguration configuration,
                                           QString sourceDevice);
};

// ---- Cache maintenance ------------------------------------------------------------------------

// Runs the model's cache maintenance passes; the model's driver decides when (receivermodel.h).
class CacheMaintenanceRunning {
public:
    virtual ~CacheMaintenanceRunning() = default;
    // Once, near the end of the model's start-up, before any pass.
    virtual void attach(ReceiverModel & /*model*/) {}
    virtual QCoro::Task<> maintainCache(ReceiverModel &model, bool reclaimAll,
                                        bool previewOnly) = 0;
};

// ---- iCloud history sync ----------------------------------------------------------------------

// The answer of one synchronisation cycle: remote entries to add, ids deleted elsewhere, and
// whether the signed-in account changed (then the sync switched itself off).
struct CloudHistorySyncResult {
    QList<ClipboardPayload> payloads;
    QSet<QUuid> deletedIDs;
    bool accountChanged = false;
};

// The history synchroniser shared by the user's computers.
class CloudHistorySyncing {
public:
    virtual ~CloudHistorySyncing() = default;
    // The user's switch; the sync may turn it off itself.
    virtual bool enabled() const = 0;
    // One-line status, shown when a deletion cannot be recorded.
    virtual QString status() const = 0;
    // One pass: offers `payloads` (newest first) for upload and answers what is known remotely,
    // downloading nothing whose id is in `localIDs` (absent: the offered ids) or `excludedIDs`.
    // Never fails; a call that runs no pass answers an empty result.
    virtual QCoro::Task<CloudHistorySyncResult>
    sync(QList<ClipboardPayload> payloads, std::optional<QSet<QUuid>> localIDs,
         QSet<QUuid> excludedIDs) = 0;
    // Records local deletions so other computers drop them too. False when it cannot.
    virtual bool recordDeletion(const QSet<QUuid> &ids) = 0;
};

// ---- Desktop services -------------------------------------------------------------------------

// A fresh identity token of the signed-in sharing account, for provisioning a channel on the
// hosted relay. Throws AppError with the account's sentence when there is none.
class IdentityTokenSource {
public:
    virtual ~IdentityTokenSource() = default;
    virtual QCoro::Task<QString> currentIDToken() = 0;
};

} // namespace wm
