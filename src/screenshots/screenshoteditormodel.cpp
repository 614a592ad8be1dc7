/*
 * Holds the state of one screenshot editor and runs its two kinds of background work: loading the
 * picture, then rendering a capped-size preview after each change. A call to `load` takes a fresh
 * lifecycle UUID, and a call to `refreshPreview` takes a fresh preview revision UUID. A result
 * that comes back is published only if its UUID still matches, so a late result from a reopened or
 * closed editor is dropped. `teardown` renews both UUIDs and cancels the render, which makes any
 * work still in flight stale. Each setter emits its change signal only when the value really
 * differs.
 */
#include "screenshots/screenshoteditormodel.h"

#include "core/async.h"
#include "core/errordescription.h"
#include "screenshots/screenshotrenderer.h"

#include <QPointer>

namespace wm {

// The default loader reads the file, and the default renderer limits the preview to
// `previewMaxPixelSize` (2400) pixels. Tests can swap both through `setWork`.
ScreenshotEditorModel::ScreenshotEditorModel(QString imagePath, std::function<void()> onClose,
                                             QObject *parent)
    : QObject(parent), m_imagePath(std::move(imagePath)), m_onClose(std::move(onClose)),
      m_loader(&ScreenshotImage::load),
      m_renderer([](const ScreenshotImage &source, const ScreenshotEditState &edits,
                    const CancellationToken &cancellation) {
          return ScreenshotRenderer::render(source, edits, previewMaxPixelSize, &cancellation);
      })
{}

// Cancelling lets a render still running on a worker stop early once the model is gone.
ScreenshotEditorModel::~ScreenshotEditorModel()
{
    if (m_previewTask)
        m_previewTask->cancel();
}

ScreenshotEditorModel::Content ScreenshotEditorModel::content() const
{
    // A loaded picture wins over any issue. A failed preview render sets `issue` but still shows
    // the canvas.
    if (m_source)
        return Content::canvas;
    return m_issue || m_openingFailed ? Content::failed : Content::opening;
}

// `load` and `renderPreview` capture copies of these functions, so a swap affects only work
// started afterwards.
void ScreenshotEditorModel::setWork(Loader loader, Renderer renderer)
{
    m_loader = std::move(loader);
    m_renderer = std::move(renderer);
}

QCoro::Task<> ScreenshotEditorModel::load()
{
    setVisible(true);
    // A second `load` replaces the token, so the result of the first one is discarded when it
    // arrives.
    const QUuid token = QUuid::createUuid();
    m_lifecycle = token;
    // The coroutine resumes after the model may have been deleted, and the QPointer detects that.
    const QPointer<ScreenshotEditorModel> self(this);
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [loader = m_loader, path = m_imagePath] { return loader(path); };
    QCoro::Task<ScreenshotImage> reading = runInBackground(std::move(work));
    std::optional<ScreenshotImage> image;
    std::exception_ptr error;
    // The error is kept instead of propagated, so it is reported only after the staleness check
    // below.
    try {
        image.emplace(co_await reading);
    } catch (...) {
        error = std::current_exception();
    }
    // The result is dropped if the model is gone, if it was hidden by `teardown`, or if a newer
    // `load` took over.
    if (!self || !m_visible || m_lifecycle != token)
        co_return; // closed, or opened again, meanwhile
    if (image) {
        // A successful reopen clears an earlier failure, so `content` becomes `canvas`.
        m_openingFailed = false;
        m_source = std::move(image);
        Q_EMIT sourceChanged();
        refreshPreview();
    } else {
        m_openingFailed = true;
        setIssue(errorDescription(error));
    }
}

void ScreenshotEditorModel::refreshPreview()
{
    // Without a picture there is nothing to render, so edits made before loading start no render.
    if (!m_source)
        return;
    const QUuid revision = QUuid::createUuid();
    m_previewRevision = revision;
    // Cancelling the older render saves worker time. The revision check in `renderPreview` is what
    // actually keeps its result out.
    if (m_previewTask)
        m_previewTask->cancel();
    const CancellationToken cancellation;
    m_previewTask = cancellation;
    // This starts the render without awaiting it. The callback is empty because `renderPreview`
    // publishes its own result.
    QCoro::connect(renderPreview(*m_source, m_edits, revision, cancellation), this, [] {});
}

QCoro::Task<> ScreenshotEditorModel::renderPreview(ScreenshotImage source,
                                                   ScreenshotEditState edits, QUuid revision,
                                                   CancellationToken cancellation)
{
    const QPointer<ScreenshotEditorModel> self(this);
    // The worker gets copies of the picture, the edits and the renderer, so it never touches model
    // state while the main thread keeps editing.
    auto work = [renderer = m_renderer, source = std::move(source), edits = std::move(edits),
                 cancellation] { return renderer(source, edits, cancellation); };
    QCoro::Task<QImage> rendering = runInBackground(std::move(work));
    std::optional<QImage> image;
    std::exception_ptr error;
    try {
        image.emplace(co_await rendering);
    } catch (const CancellationError &) {
        co_return; // superseded or torn down: nothing to report
    } catch (...) {
        error = std::current_exception();
    }
    // Only the newest revision may publish. `teardown` renews the revision, so a render that
    // completes after it is dropped as well.
    if (!self || m_previewRevision != revision)
        co_return;
    if (image) {
        m_preview = std::move(*image);
        Q_EMIT previewChanged();
    } else {
        // This sets the alert only. Because a picture is loaded, `content` stays on the canvas.
        setIssue(errorDescription(error));
    }
}

void ScreenshotEditorModel::teardown()
{
    setVisible(false);
    // Renewing the lifecycle makes a `load` still in flight discard its result.
    m_lifecycle = QUuid::createUuid();
    setBusy(false);
    m_previewRevision = QUuid::createUuid();
    if (m_previewTask) {
        m_previewTask->cancel();
        m_previewTask.reset();
    }
    if (m_endSaveDialog) {
        // The callback is moved out and the member is cleared before the call, so a `teardown`
        // reached from inside `end()` finds nothing left to end.
        const std::function<void()> end = std::move(m_endSaveDialog);
        m_endSaveDialog = nullptr;
        end();
    }
}

void ScreenshotEditorModel::close()
{
    // Pending work is stopped before the host closes the window, so no late result reaches a
    // closing editor.
    teardown();
    if (m_onClose)
        m_onClose();
}

void ScreenshotEditorModel::setActiveSaveDialog(std::function<void()> endCancelled)
{
    m_endSaveDialog = std::move(endCancelled);
}

void ScreenshotEditorModel::setTool(ScreenshotTool tool)
{
    // Picking the same tool again keeps the stroke or crop selection in progress.
    if (tool == m_tool)
        return;
    m_tool = tool;
    Q_EMIT toolChanged();
    setPoints({});
    setCropDraft(std::nullopt);
}

void ScreenshotEditorModel::setInk(ScreenshotInk ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    Q_EMIT inkChanged();
}

void ScreenshotEditorModel::setThickness(double thickness)
{
    // This is an exact comparison, so 3.0 set twice emits once. Any different value, however
    // close, emits again.
    if (thickness == m_thickness)
        return;
    m_thickness = thickness;
    Q_EMIT thicknessChanged();
}

void ScreenshotEditorModel::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
}

void ScreenshotEditorModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ScreenshotEditorModel::setNotice(std::optional<QString> notice)
{
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    Q_EMIT noticeChanged();
}

void ScreenshotEditorModel::setIssue(std::optional<QString> issue)
{
    if (issue == m_issue)
        return;
    m_issue = std::move(issue);
    Q_EMIT issueChanged();
}

void ScreenshotEditorModel::setEditingText(bool editing)
{
    if (editing == m_editingText)
        return;
    m_editingText = editing;
    Q_EMIT editingTextChanged();
}

void ScreenshotEditorModel::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

void ScreenshotEditorModel::setPoints(QList<QPointF> points)
{
    // Clearing points that are already empty, as `setTool` does, emits nothing.
    if (points == m_points)
        return;
    m_points = std::move(points);
    Q_EMIT pointsChanged();
}

void ScreenshotEditorModel::setCropDraft(std::optional<QRectF> draft)
{
    if (draft == m_cropDraft)
        return;
    m_cropDraft = draft;
    Q_EMIT cropDraftChanged();
}

void ScreenshotEditorModel::setEdits(ScreenshotEditState edits)
{
    if (edits == m_edits)
        return;
    m_edits = std::move(edits);
    Q_EMIT editsChanged();
}

void ScreenshotEditorModel::setUndoStack(QList<ScreenshotEditState> stack)
{
    if (stack == m_undoStack)
        return;
    m_undoStack = std::move(stack);
    Q_EMIT undoStackChanged();
}

} // namespace wm

#include "moc_screenshoteditormodel.cpp"
