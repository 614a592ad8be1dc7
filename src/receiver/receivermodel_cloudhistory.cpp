// The hand-off of the history to iCloud history sync: one pass at a time, a request during a
// pass makes exactly one more pass, and the merge of the remote answer into the history.
#include "receiver/receivermodel.h"

#include "core/clipboardwriter.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "receiver/historyorder.h"

#include <QFile>
#include <QFileInfo>

namespace wm {

namespace {

constexpr int maximumOfferedClips = 30;
constexpr qint64 maximumOfferedBytes = 25'165'824; // 24 MiB, inclusive

// The newest stored clips that fit the offer; unreadable ones are left out silently.
QList<ClipboardPayload> uploadOffer(const QList<ReceivedClip> &clips)
{
    QList<ClipboardPayload> offer;
    qint64 total = 0;
    for (const ReceivedClip &clip : clips) {
        if (offer.size() >= maximumOfferedClips)
            break;
        // The bounded reader: what is not a regular file of ours is left out at once.
        const fileio::BoundedRead read =
            fileio::readBounded(clip.payloadURL.toLocalFile(), maximumOfferedBytes - total);
        if (!read.ok())
            continue; // also too large: an older, smaller clip may still fit
        const qint64 size = read.data->size();
        try {
            offer.append(ClipboardPayload::fromJsonBytes(*read.data));
        } catch (const std::exception &) {
            continue;
        }
        total += size;
    }
    return offer;
}

QList<QUuid> idsOf(const QList<ReceivedClip> &clips)
{
    QList<QUuid> ids;
    ids.reserve(clips.size());
    for (const ReceivedClip &clip : clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

void ReceiverModel::syncCloudHistory()
{
    if (!m_usesCloudHistory)
        return;
    // The pass reads stored clips before its first wait; none of that runs inside the caller.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT cloudHistoryPassRequested();
            runCloudHistorySync();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ReceiverModel::runCloudHistorySync()
{
    const std::shared_ptr<CloudHistorySyncing> sync = m_collaborators.cloudHistory;
    if (!m_usesCloudHistory || !sync || !sync->enabled())
        co_return;
    if (m_syncingHistory) {
        m_syncHistoryAgain = true;
        co_return;
    }
    m_syncingHistory = true;
    m_syncHistoryAgain = false;
    m_deletedDuringCloudSync.clear();

    const QPointer<ReceiverModel> weak(this);
    for (;;) {
        ReceiverModel *model = weak.data();
        const QList<ClipboardPayload> offer = uploadOffer(model->m_clips);
        QSet<QUuid> localIDs;
        for (const ReceivedClip &clip : model->m_clips)
            localIDs.insert(clip.id);
        const QSet<QUuid> evicted = model->m_ledger.cacheEvictedIDs.value_or(QSet<QUuid>{});

        auto pass = sync->sync(offer, localIDs, evicted);
        const CloudHistorySyncResult result = co_await pass;
        model = weak.data();
        if (!model)
            co_return;
        if (!sync->enabled() || result.accountChanged) {
            model->m_syncingHistory = false;
            co_return;
        }
        try {
            model->mergeCloudHistory(result);
        } catch (const std::exception &error) {
            model->setError(
                LocalizedText("无法保存 iCloud 历史：{{0}}", {errorDescription(error)}).resolved());
        }
        if (model->m_syncHistoryAgain && sync->enabled()) {
            model->m_syncHistoryAgain = false;
            model->m_deletedDuringCloudSync.clear();
            continue;
        }
        model->m_syncingHistory = false;
        co_return;
    }
}

void ReceiverModel::mergeCloudHistory(const CloudHistorySyncResult &result)
{
    const QSet<QUuid> deleted = result.deletedIDs + m_deletedDuringCloudSync;

    ReceiverLedger changed = m_ledger;
    changed.clips.erase(std::remove_if(changed.clips.begin(), changed.clips.end(),
                                       [&deleted](const ReceivedClip &clip) {
                                           return deleted.contains(clip.id);
                                       }),
                        changed.clips.end());
    changed.savedIDs.subtract(deleted);
    QSet<QUuid> known;
    for (const ReceivedClip &clip : changed.clips)
        known.insert(clip.id);
    const QSet<QUuid> evicted = changed.cacheEvictedIDs.value_or(QSet<QUuid>{});

    for (const ClipboardPayload &payload : result.payloads) {
        if (deleted.contains(payload.id) || evicted.contains(payload.id) ||
            known.contains(payload.id))
            continue;
        known.insert(payload.id);
        changed.clips.append(ClipboardWriter::write(payload, *m_pasteboard, m_storageDirectory,
                                                    /*writeToPasteboard=*/false));
        if (!changed.processedIDs.contains(payload.id))
            changed.processedIDs.append(payload.id);
    }

    HistoryOrder::sortNewestFirst(changed.clips);
    if (changed.clips.size() > ReceiverLedger::maximumClips)
        changed.clips.resize(ReceiverLedger::maximumClips);
    if (changed.processedIDs.size() > ReceiverLedger::maximumProcessedIDs)
        changed.processedIDs = changed.processedIDs.mid(changed.processedIDs.size() -
                                                        ReceiverLedger::maximumProcessedIDs);
    // A deleted entry must never be taken in again from the device. The deletions have a set
    // of their own: in the processed ids they would push out the device's clips, and every
    // pass would put them back. A pass that learns nothing new leaves the file as it is (the
    // writer skips equal bytes).
    changed.cloudDeletedIDs.unite(deleted);

    saveLedger(changed);

    m_ledger = changed;
    // The merge never edits an entry, so the same ids in the same order are the same list.
    if (idsOf(m_clips) != idsOf(m_ledger.clips))
        setClips(m_ledger.clips);
    if (m_savedIDs != m_ledger.savedIDs)
        setSavedIDs(m_ledger.savedIDs);
    Q_EMIT historyMerged();
    if (m_copiedID && deleted.contains(*m_copiedID))
        setCopiedID(std::nullopt);
}

} // namespace wm
