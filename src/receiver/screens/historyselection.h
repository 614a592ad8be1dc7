#pragma once

#include "core/receivedclip.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

namespace wm {

class ReceiverModel;

// Which history clip the screens show and which clips are ticked for a multi-selection, over
// the receiver model. Each value has a `<name>Changed` signal, emitted only when it changes.
// It follows the model's history: a clip received or recorded here is selected (outside the
// multi-selection); deleted or evicted clips lose their ticks and, when one was selected, the
// selection moves to the first visible clip; a deletion that leaves nothing visible ends the
// multi-selection; a history merge after which no listed clip is selected selects the first
// visible one; filtering drops the ticks of clips no longer visible; choosing a section ends the
// multi-selection. The selected clip is kept from cache cleanup through the model.
class HistorySelection : public QObject {
    Q_OBJECT
public:
    // Made right after the model: a history the model has read already is shown from its
    // newest clip, as after a later read.
    explicit HistorySelection(ReceiverModel &model, QObject *parent = nullptr);

    const std::optional<QUuid> &selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> value);
    bool isSelectingHistory() const { return m_isSelectingHistory; }
    // The ticked clips of the multi-selection.
    const QSet<QUuid> &historySelection() const { return m_historySelection; }

    // The visible clip whose id is selected, else the first visible clip.
    std::optional<ReceivedClip> selectedClip() const;
    // How many visible clips are ticked.
    int selectedHistoryCount() const;
    // True when there are visible clips and every one of them is ticked.
    bool allVisibleClipsSelected() const;

    // Enters or leaves the multi-selection; the ticks start and end empty.
    void toggleHistorySelectionMode();
    // Ticks or unticks one visible clip; nothing outside the multi-selection.
    void toggleSelection(const QUuid &id);
    // Ticks every visible clip, or none when all are ticked already.
    void toggleSelectAllVisible();
    // Asks the model to delete the ticked visible clips.
    void deleteSelectedHistory();
    // Selects the first visible clip, or none.
    void selectFirstVisibleClip();

Q_SIGNALS:
    void selectedIDChanged();
    void isSelectingHistoryChanged();
    void historySelectionChanged();

private:
    // Fixtures set these directly through HistorySelectionTestAccess in tests/support.
    friend class HistorySelectionTestAccess;
    void setIsSelectingHistory(bool value);
    void setHistorySelection(QSet<QUuid> value);

    // Keeps only the ticks of visible clips.
    void pruneHistorySelection();
    // The first clip the history lists is selected (none when it is empty).
    void selectNewestClip();
    void clipAdded(const QUuid &id);
    void clipsRemoved(const QSet<QUuid> &ids);
    void clipsDeleted(const QSet<QUuid> &ids);
    void historyMerged();
    void endSelectionMode();

    ReceiverModel &m_model;
    std::optional<QUuid> m_selectedID;
    bool m_isSelectingHistory = false;
    QSet<QUuid> m_historySelection;
};

} // namespace wm
