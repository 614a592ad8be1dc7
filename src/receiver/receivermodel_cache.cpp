// What cache maintenance reads from and changes in the receiver model besides its published
// state: the busy flags it waits for, and taking evicted clips out of the history.
#include "receiver/receivermodel.h"

namespace wm {

QList<QPointer<CacheBusySource>> ReceiverModel::cacheBusySources() const
{
    QList<QPointer<CacheBusySource>> sources;
    if (m_collaborators.fileSender)
        sources.append(QPointer<CacheBusySource>(m_collaborators.fileSender.get()));
    sources.append(m_collaborators.busySources);
    return sources;
}

void ReceiverModel::evictHistoryClips(const QSet<QUuid> &ids)
{
    ReceiverLedger copy = m_ledger;
    copy.clips.removeIf([&ids](const ReceivedClip &clip) { return ids.contains(clip.id); });
    QSet<QUuid> evicted = copy.cacheEvictedIDs.value_or(QSet<QUuid>());
    evicted.unite(ids);
    copy.cacheEvictedIDs = std::move(evicted);
    // A failed write throws before anything here has changed.
    saveLedger(copy);

    m_ledger = std::move(copy);
    setClips(m_ledger.clips);
    setHistorySelection(m_historySelection - ids);
    if (m_selectedID && ids.contains(*m_selectedID))
        selectFirstVisibleClip();
    pruneHistorySelection();
}

} // namespace wm
