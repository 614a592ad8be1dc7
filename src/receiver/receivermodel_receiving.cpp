// Receiving clips from the paired device: the checks in their fixed order, acceptance onto the
// clipboard and into the history, and the bookkeeping in the ledger.
#include "receiver/receivermodel.h"

#include "core/apperror.h"
#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/errordescription.h"
#include "core/pasteboard.h"
#include "receiver/historyorder.h"
#include "receiver/receivererror.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace wm {

void ReceiverModel::acceptIncoming(const QByteArray &packet, const PairingConfiguration &pairing,
                                   const std::optional<QUuid> &generation, bool catchingUp)
{
    if (m_paused)
        throw ReceiverError::paused();
    if (generation && *generation != m_connectionGeneration)
        throw ReceiverError::unavailable();
    if (!m_configuration || m_configuration->channelID != pairing.channelID ||
        m_configuration->encryptionKey != pairing.encryptionKey)
        throw ReceiverError::unavailable();

    // Our own messages to the device come back over the shared relay channel.
    if (m_collaborators.devicePackets) {
        bool own = false;
        try {
            own = m_collaborators.devicePackets->opensAsDevicePacket(packet, pairing);
        } catch (...) {
            own = false;
        }
        if (own)
            return;
    }

    ClipboardPayload payload;
    try {
        payload = CryptoEnvelope::open(packet, pairing);
    } catch (const std::exception &error) {
        throw ReceiverError::invalidPayload(errorDescription(error));
    }
    try {
        payload.validate();
    } catch (const std::exception &error) {
        throw ReceiverError::invalidPayload(errorDescription(error));
    }

    if (m_ledger.processedIDs.contains(payload.id) ||
        m_ledger.cloudDeletedIDs.contains(payload.id) || m_ledger.listsClip(payload.id)) {
        // The sender hears "accepted" only when the id is in the file; a write that failed
        // before is made again now (nothing is written when the file already holds it). A clip
        // already in the history is never taken a second time, whatever became of its id.
        if (m_ledger.processedIDs.contains(payload.id)) {
            saveLedger();
        } else {
            ReceiverLedger changed = m_ledger;
            changed.appendProcessedID(payload.id);
            saveLedger(changed);
            m_ledger = changed;
        }
        return;
    }

    const QDateTime judgedAt = now();
    // A clip dated ahead of this computer's clock counts as dated now, so a phone clock that
    // runs ahead cannot hold back every later clip. The newest accepted date can lie ahead too:
    // a copy made here while the clock ran ahead (a dual-boot clock kept in local time, put
    // right since). Nothing arriving now can be placed after such a date, so it holds no clip
    // back: the clip that arrives is the newest, and its date is the new reference.
    const QDateTime dated = std::min(payload.createdAt, judgedAt);
    const bool latestAhead = m_ledger.latestCreatedAt && *m_ledger.latestCreatedAt > judgedAt;
    if (catchingUp && m_setAsideIDs.contains(payload.id)) {
        // Known to the ledger that could not be read: processed long ago.
        ReceiverLedger changed = m_ledger;
        changed.appendProcessedID(payload.id);
        saveLedger(changed);
        m_ledger = changed;
    } else if (!catchingUp && (latestAhead || HistoryOrder::isNewerThanLatest(
                                                  dated, payload.id, m_ledger.latestCreatedAt,
                                                  m_ledger.latestID))) {
        acceptClip(payload, dated);
    } else {
        keepOlderClip(payload);
    }
    syncCloudHistory();
}

bool ReceiverModel::clipFolderExists(const QUuid &id) const
{
    return QFileInfo::exists(ClipboardWriter::clipFolder(m_storageDirectory, id));
}

ClipboardWriter::Stored ReceiverModel::storeClip(const ClipboardPayload &payload,
                                                 bool prepareClipboardContent, bool folderExisted)
{
    try {
        return ClipboardWriter::store(payload, m_storageDirectory, prepareClipboardContent);
    } catch (const ClipboardWriteError &error) {
        if (!folderExisted)
            discardClipFolder(payload.id);
        throw ReceiverError::invalidPayload(error.description()); // the packet's fault
    } catch (...) {
        if (!folderExisted)
            discardClipFolder(payload.id);
        throw;
    }
}

void ReceiverModel::discardClipFolder(const QUuid &id)
{
    // A history entry owns its folder.
    if (!m_ledger.listsClip(id))
        QDir(ClipboardWriter::clipFolder(m_storageDirectory, id)).removeRecursively();
}

void ReceiverModel::commitReceivedClip(const ClipboardPayload &payload, ReceiverLedger &changed,
                                       bool folderExisted)
{
    changed.appendProcessedID(payload.id);
    if (changed.cacheLeases)
        changed.cacheLeases->insert(payload.id, now().addSecs(leaseSeconds));
    try {
        saveLedger(changed);
    } catch (...) {
        // Refused: what it stored goes again, and nothing else has changed.
        if (!folderExisted)
            discardClipFolder(payload.id);
        throw;
    }
}

void ReceiverModel::acceptClip(const ClipboardPayload &payload, const QDateTime &dated)
{
    // The clip goes into the ledger file first and onto the clipboard after: a clip the file
    // refuses never reaches the clipboard.
    const bool existed = clipFolderExists(payload.id);
    const ClipboardWriter::Stored stored = storeClip(payload, true, existed);
    const ReceivedClip &entry = stored.row;
    ReceiverLedger changed = m_ledger;
    changed.latestCreatedAt = dated;
    changed.latestID = payload.id;
    changed.insertClipAtFront(entry);
    commitReceivedClip(payload, changed, existed);

    if (!m_pasteboard->write(stored.clipboardContent)) {
        // The clipboard refused it: the ledger goes back, so that the sender tries again.
        try {
            saveLedger(m_ledger);
        } catch (...) {
            // The file keeps the clip; so does the history, without the clipboard.
            m_ledger = changed;
            setClips(m_ledger.clips);
            throw ClipboardWriteError::pasteboardUnavailable();
        }
        if (!existed)
            discardClipFolder(payload.id);
        throw ClipboardWriteError::pasteboardUnavailable();
    }

    m_ledger = changed;
    setClips(m_ledger.clips);
    Q_EMIT newestClipAdded(entry.id);
    setCopiedID(entry.id);
    m_ownPasteboardChangeCount = m_pasteboard->changeCount();
    ++m_cacheRevision;
    setError(std::nullopt);
}

void ReceiverModel::keepOlderClip(const ClipboardPayload &payload)
{
    const bool existed = clipFolderExists(payload.id);
    const ClipboardWriter::Stored stored = storeClip(payload, false, existed);
    // At its date among the others; the clipboard and the latest markers stay as they are.
    ReceiverLedger changed = m_ledger;
    changed.insertClipAtDate(stored.row);
    commitReceivedClip(payload, changed, existed);
    m_ledger = changed;
    setClips(m_ledger.clips);
    ++m_cacheRevision;
}

void ReceiverModel::acceptLocalPacket(const QByteArray &packet, const PairingConfiguration &pairing,
                                      const QUuid &generation)
{
    try {
        acceptIncoming(packet, pairing, generation);
    } catch (const ReceiverError &) {
        // Paused, a stale connection or a packet that is not a clip of ours: nothing the user
        // can mend here (and anybody on the network can send such bytes).
        throw;
    } catch (const std::exception &error) {
        // The clip was ours but this computer could not keep it: the phone keeps it and tries
        // again, and the user learns why it does not arrive.
        m_localRefusalError =
            LocalizedText("有一项分享无法接收：{{0}}", {errorDescription(error)}).resolved();
        setError(m_localRefusalError);
        throw;
    }
    if (m_localRefusalError && m_error == m_localRefusalError)
        setError(std::nullopt);
    m_localRefusalError.reset();
}

void ReceiverModel::localReceiverStateChanged(bool ready, const std::optional<QString> &message,
                                              const QUuid &generation)
{
    QMetaObject::invokeMethod(
        this,
        [this, ready, message, generation] {
            if (generation != m_connectionGeneration || m_paused)
                return;
            setLocalReady(ready);
            if (message) {
                m_localStateError =
                    LocalizedText("附近设备连接暂不可用：{{0}}", {*message}).resolved();
                setError(m_localStateError);
            } else if (ready && m_localStateError && m_error == m_localStateError) {
                // Reachable again (the discovery daemon came back): its error goes too.
                setError(std::nullopt);
            }
        },
        Qt::QueuedConnection);
}

} // namespace wm
