// Receiving clips from the paired device: the checks in their fixed order, acceptance onto the
// clipboard and into the history, and the bookkeeping in the ledger.
#include "receiver/receivermodel.h"

#include "core/clipboardwriter.h"
#include "core/cryptoenvelope.h"
#include "core/tarnerror.h"
#include "platform/pasteboard.h"
#include "receiver/errordescription.h"
#include "receiver/historyorder.h"
#include "receiver/receivererror.h"

namespace wm {

void ReceiverModel::acceptIncoming(const QByteArray &packet, const PairingConfiguration &pairing,
                                   const std::optional<QUuid> &generation)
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
        throw ReceiverError::invalidPayload(describeError(error));
    }
    try {
        payload.validate();
    } catch (const std::exception &error) {
        throw ReceiverError::invalidPayload(describeError(error));
    }

    if (m_ledger.processedIDs.contains(payload.id))
        return;

    if (HistoryOrder::isNewerThanLatest(payload.createdAt, payload.id, m_ledger.latestCreatedAt,
                                        m_ledger.latestID))
        acceptClip(payload);

    m_ledger.appendProcessedID(payload.id);
    saveLedger();
    if (m_usesCloudHistory)
        QMetaObject::invokeMethod(this, &ReceiverModel::syncCloudHistory, Qt::QueuedConnection);
}

void ReceiverModel::acceptClip(const ClipboardPayload &payload)
{
    ReceivedClip entry;
    try {
        entry = ClipboardWriter::write(payload, *m_pasteboard, m_storageDirectory, true);
    } catch (const ClipboardWriteError &error) {
        if (error.which() == ClipboardWriteError::Case::PasteboardUnavailable)
            throw;
        throw ReceiverError::invalidPayload(error.description());
    }

    m_ledger.latestCreatedAt = payload.createdAt;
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
