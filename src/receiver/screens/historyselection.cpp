/*
 * Keeps the selected clip and the multi-selection ticks in step with the receiver model by
 * reacting to its history signals. Each setter emits its signal only when the value really
 * changes. The queries read the model's visible clips afresh on every call, so a filter change is
 * seen at once even before the ticks are pruned.
 */
#include "receiver/screens/historyselection.h"

#include "receiver/receivermodel.h"

namespace wm {

HistorySelection::HistorySelection(ReceiverModel &model, QObject *parent)
    : QObject(parent), m_model(model)
{
    connect(&model, &ReceiverModel::historyLoaded, this, &HistorySelection::selectNewestClip);
    connect(&model, &ReceiverModel::newestClipAdded, this, &HistorySelection::clipAdded);
    connect(&model, &ReceiverModel::clipsDeleted, this, &HistorySelection::clipsDeleted);
    connect(&model, &ReceiverModel::clipsEvicted, this, &HistorySelection::clipsRemoved);
    connect(&model, &ReceiverModel::historyMerged, this, &HistorySelection::historyMerged);
    connect(&model, &ReceiverModel::historyFilterApplied, this,
            &HistorySelection::pruneHistorySelection);
    connect(&model, &ReceiverModel::sectionChosen, this, &HistorySelection::endSelectionMode);
    // A model that has already finished loading gets its newest clip selected here, the same step
    // historyLoaded triggers later.
    if (!model.loading())
        selectNewestClip();
}

void HistorySelection::setSelectedID(std::optional<QUuid> value)
{
    if (value == m_selectedID)
        return;
    m_selectedID = std::move(value);
    // The model learns of every change, including a change to none.
    m_model.setClipOnScreen(m_selectedID);
    Q_EMIT selectedIDChanged();
}

void HistorySelection::setIsSelectingHistory(bool value)
{
    if (value == m_isSelectingHistory)
        return;
    m_isSelectingHistory = value;
    Q_EMIT isSelectingHistoryChanged();
}

void HistorySelection::setHistorySelection(QSet<QUuid> value)
{
    if (value == m_historySelection)
        return;
    m_historySelection = std::move(value);
    Q_EMIT historySelectionChanged();
}

std::optional<ReceivedClip> HistorySelection::selectedClip() const
{
    // An id that is unset, or whose clip is filtered out, falls back to the first visible clip, so
    // the result is empty only when nothing is visible.
    const QList<ReceivedClip> visible = m_model.visibleClips();
    if (visible.isEmpty())
        return std::nullopt;
    for (const ReceivedClip &clip : visible) {
        if (m_selectedID && clip.id == *m_selectedID)
            return clip;
    }
    return visible.first();
}

int HistorySelection::selectedHistoryCount() const
{
    int count = 0;
    // Ticks on clips hidden by the filter are not counted: with three ticked and one filtered out,
    // the count is 2.
    for (const ReceivedClip &clip : m_model.visibleClips())
        count += m_historySelection.contains(clip.id) ? 1 : 0;
    return count;
}

bool HistorySelection::allVisibleClipsSelected() const
{
    const QList<ReceivedClip> visible = m_model.visibleClips();
    // An empty list gives false, so select-all on an empty view ticks nothing rather than
    // clearing.
    if (visible.isEmpty())
        return false;
    for (const ReceivedClip &clip : visible) {
        if (!m_historySelection.contains(clip.id))
            return false;
    }
    return true;
}

void HistorySelection::toggleHistorySelectionMode()
{
    setIsSelectingHistory(!m_isSelectingHistory);
    // The ticks are cleared both when entering and when leaving.
    setHistorySelection({});
}

void HistorySelection::toggleSelection(const QUuid &id)
{
    if (!m_isSelectingHistory)
        return;
    const QList<ReceivedClip> visible = m_model.visibleClips();
    const bool isVisible = std::any_of(visible.cbegin(), visible.cend(),
                                       [&id](const ReceivedClip &clip) { return clip.id == id; });
    if (!isVisible)
        return;
    QSet<QUuid> selection = m_historySelection;
    // remove returns false when the id was not ticked, and then it is ticked instead.
    if (!selection.remove(id))
        selection.insert(id);
    setHistorySelection(selection);
}

void HistorySelection::toggleSelectAllVisible()
{
    if (!m_isSelectingHistory)
        return;
    if (allVisibleClipsSelected()) {
        setHistorySelection({});
        return;
    }
    QSet<QUuid> all;
    for (const ReceivedClip &clip : m_model.visibleClips())
        all.insert(clip.id);
    setHistorySelection(all);
}

void HistorySelection::deleteSelectedHistory()
{
    QSet<QUuid> ids;
    // Only ticked clips that are still visible go to the model, so hidden ticked clips are never
    // deleted.
    for (const ReceivedClip &clip : m_model.visibleClips()) {
        if (m_historySelection.contains(clip.id))
            ids.insert(clip.id);
    }
    m_model.deleteClips(ids);
}

void HistorySelection::selectFirstVisibleClip()
{
    const QList<ReceivedClip> visible = m_model.visibleClips();
    setSelectedID(visible.isEmpty() ? std::nullopt : std::optional<QUuid>(visible.first().id));
}

void HistorySelection::pruneHistorySelection()
{
    QSet<QUuid> visible;
    for (const ReceivedClip &clip : m_model.visibleClips())
        visible.insert(clip.id);
    // Set intersection drops the ticks whose clips are no longer visible.
    setHistorySelection(m_historySelection & visible);
}

void HistorySelection::selectNewestClip()
{
    // The full list is used, not the visible one, so the newest clip is selected even when the
    // filter hides it.
    const QList<ReceivedClip> &clips = m_model.clips();
    setSelectedID(clips.isEmpty() ? std::nullopt : std::optional<QUuid>(clips.first().id));
}

// A new clip is what the user wants to see, unless they are ticking clips.
void HistorySelection::clipAdded(const QUuid &id)
{
    if (!m_isSelectingHistory)
        setSelectedID(id);
}

void HistorySelection::clipsRemoved(const QSet<QUuid> &ids)
{
    // Removed ids lose their ticks first. The selection then moves only if the selected clip was
    // removed. Pruning last also drops ticks that the filter now hides.
    setHistorySelection(m_historySelection - ids);
    if (m_selectedID && ids.contains(*m_selectedID))
        selectFirstVisibleClip();
    pruneHistorySelection();
}

// As any removal; a deletion that leaves nothing to tick ends the multi-selection.
void HistorySelection::clipsDeleted(const QSet<QUuid> &ids)
{
    clipsRemoved(ids);
    // Checked after clipsRemoved, so the view is measured as it stands after the removal.
    if (m_model.visibleClips().isEmpty())
        endSelectionMode();
}

void HistorySelection::historyMerged()
{
    const QList<ReceivedClip> &clips = m_model.clips();
    // Membership is checked against all clips, so a selected clip that the filter hides stays
    // selected.
    const bool selectedListed =
        m_selectedID && std::any_of(clips.cbegin(), clips.cend(),
                                    [this](const auto &clip) { return clip.id == *m_selectedID; });
    if (!selectedListed)
        selectFirstVisibleClip();
    pruneHistorySelection();
}

void HistorySelection::endSelectionMode()
{
    setIsSelectingHistory(false);
    setHistorySelection({});
}

} // namespace wm

#include "moc_historyselection.cpp"
