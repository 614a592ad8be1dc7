#pragma once

// An editor model over a picture made in memory, opened and waited for.

#include "screenshotfixture.h"
#include "screenshots/screenshoteditormodel.h"
#include "support/testhelpers.h"

#include <QCoroTask>
#include <memory>

namespace wm::test {

struct OpenedEditor {
    std::unique_ptr<ScreenshotEditorModel> model;
    // A white picture of the given size; every render answers with a tiny image.
    explicit OpenedEditor(QSize size = {1000, 800})
        : model(std::make_unique<ScreenshotEditorModel>(QStringLiteral("/memory.png"), [] {}))
    {
        model->setWork(
            [size](const QString &) { return sourceOf(filled(size.width(), size.height())); },
            [](const ScreenshotImage &, const ScreenshotEditState &, const CancellationToken &) {
                return QImage(2, 2, QImage::Format_RGBA8888_Premultiplied);
            });
        QCoro::connect(model->load(), model.get(), [] {});
        spinUntil([this] { return model->source().has_value(); });
    }

    // A click at a canvas point (press without movement, then release) on a 100 × 100 canvas.
    void click(QPointF at)
    {
        model->dragChanged(at, at, {100, 100});
        model->commitAnnotation();
    }
    void drag(QPointF from, QPointF to)
    {
        model->dragChanged(from, to, {100, 100});
        model->commitAnnotation();
    }
};

} // namespace wm::test
