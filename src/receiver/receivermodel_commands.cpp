// The history commands the screens run: pausing, copying an entry back, favourites, deleting
// entries, copying the pairing link and showing an entry's file in the file manager. None of them
// returns a value; failures go to `error`.
#include "receiver/receivermodel.h"

#include "core/clipboardwriter.h"
#include "core/concealedclipboard.h"
#include "core/errordescription.h"
#include "core/pasteboard.h"

namespace wm {

void ReceiverModel::copy(const ReceivedClip &clip)
{
    try {
        ClipboardWriter::copyToPasteboard(clip, *m_pasteboard, m_storageDirectory);
    } catch (const std::exception &error) {
        setError(errorDescription(error));
        return;
    }
    setCopiedID(clip.id);
    m_ownPasteboardChangeCount = m_pasteboard->changeCount();
    touchLease(clip.id);
    setError(std::nullopt);
}

void ReceiverModel::toggleSaved(const ReceivedClip &clip)
{
    const bool listed = std::any_of(m_clips.cbegin(), m_clips.cend(),
                                    [&clip](const ReceivedClip &entry) { return entry.id == clip.id; });
    if (!listed)
        return;
    QSet<QUuid> saved = m_savedIDs;
    if (!saved.remove(clip.id))
        saved.insert(clip.id);
    setSavedIDs(saved);
    m_ledger.savedIDs = m_savedIDs;
    Q_EMIT historyFilterApplied();
    try {
        saveLedger();
    } catch (const std::exception &error) {
        setError(errorDescription(error));
    }
}

void ReceiverModel::deleteClips(const QSet<QUuid> &requested)
{
    QSet<QUuid> ids;
    for (const ReceivedClip &clip : m_clips) {
        if (requested.contains(clip.id))
            ids.insert(clip.id);
    }
    if (ids.isEmpty())
        return;

    // The deletion is recorded for the other computers first, so it cannot come back from them.
    if (m_usesCloudHistory && m_collaborators.cloudHistory &&
        !m_collaborators.cloudHistory->recordDeletion(ids)) {
        setError(m_collaborators.cloudHistory->status());
        return;
    }

    ReceiverLedger changed = m_ledger;
    changed.clips.clear();
    for (const ReceivedClip &clip : m_clips) {
        if (!ids.contains(clip.id))
            changed.clips.append(clip);
    }
    changed.savedIDs.subtract(ids);
    try {
        saveLedger(changed);
    } catch (const std::exception &error) {
        setError(LocalizedText("无法删除历史：{{0}}", {errorDescription(error)}).resolved());
        return;
    }

    m_ledger = changed;
    setClips(m_ledger.clips);
    setSavedIDs(m_ledger.savedIDs);
    Q_EMIT clipsDeleted(ids);
    if (m_copiedID && ids.contains(*m_copiedID))
        setCopiedID(std::nullopt);
    setError(std::nullopt);
    // A pass running now must not bring these back with its answer.
    m_deletedDuringCloudSync.unite(ids);
    syncCloudHistory();
}

void ReceiverModel::copyPairingLink()
{
    if (!m_configuration)
        return;
    // The link carries the pairing key and the relay token: clipboard managers, and our own
    // recording, skip content marked this way.
    if (!m_pasteboard->write(ConcealedClipboard::textBundle(m_configuration->pairingURL())))
        return;
    setCopiedID(std::nullopt);
    m_ownPasteboardChangeCount = m_pasteboard->changeCount();
}

void ReceiverModel::showInFileManager(const ReceivedClip &clip)
{
    if (!clip.previewURL)
        return;
    touchLease(clip.id);
    if (m_collaborators.fileManager)
        m_collaborators.fileManager->reveal(clip.previewURL->toLocalFile());
}

} // namespace wm
