// The history commands the screens run: pausing, copying an entry back, favourites, the
// multi-selection of the history list, deleting entries, copying the pairing link and showing
// an entry's file in the file manager. None of them returns a value; failures go to `error`.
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
    pruneHistorySelection();
    try {
        saveLedger();
    } catch (const std::exception &error) {
        setError(errorDescription(error));
    }
}

void ReceiverModel::toggleHistorySelectionMode()
{
    setIsSelectingHistory(!m_isSelectingHistory);
    setHistorySelection({});
}

void ReceiverModel::toggleSelection(const QUuid &id)
{
    if (!m_isSelectingHistory)
        return;
    const QList<ReceivedClip> visible = visibleClips();
    const bool isVisible = std::any_of(visible.cbegin(), visible.cend(),
                                       [&id](const ReceivedClip &clip) { return clip.id == id; });
    if (!isVisible)
        return;
    QSet<QUuid> selection = m_historySelection;
    if (!selection.remove(id))
        selection.insert(id);
    setHistorySelection(selection);
}

void ReceiverModel::toggleSelectAllVisible()
{
    if (!m_isSelectingHistory)
        return;
    if (allVisibleClipsSelected()) {
        setHistorySelection({});
        return;
    }
    QSet<QUuid> all;
    for (const ReceivedClip &clip : visibleClips())
        all.insert(clip.id);
    setHistorySelection(all);
}

void ReceiverModel::deleteSelectedHistory()
{
    QSet<QUuid> ids;
    for (const ReceivedClip &clip : visibleClips()) {
        if (m_historySelection.contains(clip.id))
            ids.insert(clip.id);
    }
    deleteClips(ids);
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
    setHistorySelection(m_historySelection - ids);
    if (m_selectedID && ids.contains(*m_selectedID))
        selectFirstVisibleClip();
    if (m_copiedID && ids.contains(*m_copiedID))
        setCopiedID(std::nullopt);
    pruneHistorySelection();
    if (visibleClips().isEmpty()) {
        setIsSelectingHistory(false);
        setHistorySelection({});
    }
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
