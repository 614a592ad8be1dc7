#pragma once

#include "receiver/screens/historyselection.h"

#include <utility>

namespace wm {

// The history selection's multi-selection written directly, for fixtures that need a mode or a
// set of ticked clips without the clicks that lead to them.
class HistorySelectionTestAccess {
public:
    explicit HistorySelectionTestAccess(HistorySelection &selection) : m_selection(selection) {}

    void setIsSelectingHistory(bool value) { m_selection.setIsSelectingHistory(value); }
    void setHistorySelection(QSet<QUuid> value)
    {
        m_selection.setHistorySelection(std::move(value));
    }

private:
    HistorySelection &m_selection;
};

} // namespace wm
