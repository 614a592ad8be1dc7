#pragma once

#include <QSizeF>

class QPainter;

namespace wm {

class ScreenshotEditorModel;

// What the canvas draws over the preview: the stroke in progress, or with the crop tool the
// selection with everything around it dimmed. Committed marks are part of the preview.
namespace ScreenshotOverlay {
void draw(QPainter &painter, QSizeF canvasSize, const ScreenshotEditorModel &model);
} // namespace ScreenshotOverlay

} // namespace wm
