// Receiving clips from the paired device: the checks in their fixed order, acceptance onto the
// clipboard and into the history, and the bookkeeping in the ledger.
#include "receiver/receivermodel.h"

#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/tarnerror.h"
#include "platform/pasteboard.h"
#include "core/errordescription.h"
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
        m_ledger.cloudDeletedIDs.contains(payload.id)) {
        // The sender hears "accepted" only when the id is in the file; a write that failed
        // before is made again now (nothing is written when the file already holds it).
        saveLedger();
        return;
    }

    if (catchingUp && m_setAsideIDs.contains(payload.id)) {
        // Known to the ledger that could not be read: processed long ago.
    } else if (!catchingUp &&
               HistoryOrder::isNewerThanLatest(std::min(payload.createdAt, now()), payload.id,
                                               m_ledger.latestCreatedAt, m_ledger.latestID)) {
        // A clip dated ahead of this computer's clock counts as dated now, so a phone clock
        // that runs ahead cannot hold back every later clip.
        acceptClip(payload, std::min(payload.createdAt, now()));
    } else {
        keepOlderClip(payload);
    }

    m_ledger.appendProcessedID(payload.id);
    saveLedger();
    syncCloudHistory();
}

ReceivedClip ReceiverModel::storeClip(const ClipboardPayload &payload, bool writeToPasteboard)
{
    const QString folder = ClipboardWriter::clipFolder(m_storageDirectory, payload.id);
    const bool existed = QFileInfo::exists(folder);
    try {
        try {
            return ClipboardWriter::write(payload, *m_pasteboard, m_storageDirectory,
                                          writeToPasteboard);
        } catch (const ClipboardWriteError &error) {
            // The data errors are the packet's fault; a refused clipboard is passed on.
            if (error.which() == ClipboardWriteError::Case::PasteboardUnavailable)
                throw;
            throw ReceiverError::invalidPayload(error.description());
        }
    } catch (...) {
        // What a refused clip wrote goes again, unless a history entry owns that folder.
        const bool listed =
            std::any_of(m_ledger.clips.cbegin(), m_ledger.clips.cend(),
                        [&payload](const ReceivedClip &clip) { return clip.id == payload.id; });
        if (!existed && !listed)
            QDir(folder).removeRecursively();
        throw;
    }
}

void ReceiverModel::acceptClip(const ClipboardPayload &payload, const QDateTime &dated)
{
    const ReceivedClip entry = storeClip(payload, true);

    m_ledger.latestCreatedAt = dated;
    m_ledger.latestID = payload.id;
    m_ledger.insertClipAtFront(entry);
    setClips(m_ledger.clips);
    if (!m_isSelectingHistory)
        setSelectedID(entry.id);
    setCopiedID(entry.id);
    m_ownPasteboardChangeCount = m_pasteboard->changeCount();
    ++m_cacheRevision;
    if (m_ledger.cacheLeases)
        m_ledger.cacheLeases->insert(entry.id, now().addSecs(leaseSeconds));
    setError(std::nullopt);
}

void ReceiverModel::keepOlderClip(const ClipboardPayload &payload)
{
    const ReceivedClip entry = storeClip(payload, false);
    // At its date among the others; the clipboard and the latest markers stay as they are.
    auto position = std::find_if(m_ledger.clips.begin(), m_ledger.clips.end(),
                                 [&entry](const ReceivedClip &clip) {
                                     return HistoryOrder::isNewer(entry, clip);
                                 });
    m_ledger.clips.insert(position, entry);
    if (m_ledger.clips.size() > ReceiverLedger::maximumClips)
        m_ledger.clips.resize(ReceiverLedger::maximumClips);
    setClips(m_ledger.clips);
    ++m_cacheRevision;
    if (m_ledger.cacheLeases)
        m_ledger.cacheLeases->insert(entry.id, now().addSecs(leaseSeconds));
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
                    WMLocalizedText("附近设备连接暂不可用：{{0}}", {*message}).resolved();
                setError(m_localStateError);
            } else if (ready && m_localStateError && m_error == m_localStateError) {
                // Reachable again (the discovery daemon came back): its error goes too.
                setError(std::nullopt);
            }
        },
        Qt::QueuedConnection);
}

} // namespace wm
