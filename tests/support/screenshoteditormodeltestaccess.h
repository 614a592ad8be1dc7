#pragma once

#include "screenshots/screenshoteditormodel.h"

#include <utility>

namespace wm {

// The editor's busy flag, notice, stroke, crop selection, edits and undo steps written directly,
// for fixtures that need them without an export or a drag on the canvas. Only the model changes
// these in the program.
class ScreenshotEditorModelTestAccess {
public:
    explicit ScreenshotEditorModelTestAccess(ScreenshotEditorModel &model) : m_model(model) {}

    void setBusy(bool value) { m_model.setBusy(value); }
    void setNotice(std::optional<QString> value) { m_model.setNotice(std::move(value)); }
    void setPoints(QList<QPointF> value) { m_model.setPoints(std::move(value)); }
    void setCropDraft(std::optional<QRectF> value) { m_model.setCropDraft(value); }
    void setEdits(ScreenshotEditState value) { m_model.setEdits(std::move(value)); }
    void setUndoStack(QList<ScreenshotEditState> value) { m_model.setUndoStack(std::move(value)); }

private:
    ScreenshotEditorModel &m_model;
};

} // namespace wm
