// The editor's exports: copy to the clipboard, save a copy, keep in the vault, and the share
// snapshot. Each renders the PNG afresh off the main thread and, back on it, acts only while the
// editor is still the one on screen.
#include "screenshots/screenshoteditormodel.h"

#include "core/async.h"
#include "core/cancellation.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "core/typeidentifiers.h"
#include "platform/appfolders.h"
#include "screenshots/screenshotrenderer.h"
#include "screenshots/screenshotsharecoordinator.h"
#include "vault/vaultstore.h"

#include <QUrl>
#include <sys/stat.h>

namespace wm {

namespace {

// The mode a file saved by the user gets from the umask, like any other program's file.
mode_t userFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once. Example:
    // umask 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void ScreenshotEditorModel::setExportServices(ScreenshotExportServices services)
{
    m_services = std::move(services);
}

void ScreenshotEditorModel::setEditorWindow(QObject *window)
{
    m_editorWindow = window;
}

// A resumed step may act only while the editor is visible, still has the lifecycle id the step
// started with, and the same window is still attached and visible.
bool ScreenshotEditorModel::isCurrent(QUuid lifecycle, QObject *window) const
{
    return m_visible && m_lifecycle == lifecycle && window && m_editorWindow == window &&
           window->property("visible").toBool();
}

bool ScreenshotEditorModel::canStartExport() const
{
    // An export needs a loaded image, no export already running and a visible editor window; busy
    // makes exports exclusive.
    return m_source && !m_busy && m_visible && m_editorWindow &&
           m_editorWindow->property("visible").toBool();
}

QString ScreenshotEditorModel::snapshotParent() const
{
    // An empty snapshotParent in the services falls back to the private cache temporary directory.
    return m_services.snapshotParent.isEmpty() ? platform::privateCacheTemporaryDirectory()
                                               : m_services.snapshotParent;
}

QCoro::Task<QByteArray> ScreenshotEditorModel::renderPng()
{
    // A renderer set on the model replaces the default ScreenshotRenderer::pngData.
    PngRenderer renderer = m_pngRenderer;
    if (!renderer) {
        renderer = [](const ScreenshotImage &source, const ScreenshotEditState &edits) {
            return ScreenshotRenderer::pngData(source, edits);
        };
    }
    // Copies: later edits do not change a running export.
    return runInBackground(
        [renderer, source = *m_source, edits = m_edits] { return renderer(source, edits); });
}

void ScreenshotEditorModel::finishExport(QUuid lifecycle)
{
    // Clears busy only for the lifecycle that set it, so a stale export finishing late does not
    // clear busy for a newer one.
    if (m_lifecycle == lifecycle)
        setBusy(false);
}

void ScreenshotEditorModel::finishExport(QUuid lifecycle, QObject *window,
                                         const std::exception_ptr &error, const QString &success)
{
    // Messages appear only while the editor is still current; busy is released either way.
    if (isCurrent(lifecycle, window)) {
        if (error)
            setIssue(errorDescription(error));
        else
            setNotice(success);
    }
    finishExport(lifecycle);
}

void ScreenshotEditorModel::exportImage(ScreenshotExportAction action)
{
    if (!canStartExport())
        return;
    // Each action needs its own service; without it the call does nothing.
    const bool available = (action == ScreenshotExportAction::copy && m_services.pasteboard) ||
                           (action == ScreenshotExportAction::save && m_services.saveDialog) ||
                           (action == ScreenshotExportAction::vault && m_services.vault);
    if (!available)
        return;
    // Starts the task without waiting for it; the empty continuation is tied to this object's
    // lifetime.
    QCoro::connect(runExport(action), this, [] {});
}

QCoro::Task<> ScreenshotEditorModel::runExport(ScreenshotExportAction action)
{
    const QPointer<ScreenshotEditorModel> self(this);
    // Captured before the first suspension, because after co_await the model may be gone or show
    // another image.
    const QUuid lifecycle = m_lifecycle;
    const QPointer<QObject> window = m_editorWindow;
    Pasteboard *const pasteboard = m_services.pasteboard;
    VaultStore *const vault = m_services.vault;
    // The clipboard's change count before rendering; if anything else writes to the clipboard
    // meanwhile, the copy is skipped.
    const qint64 changeCount = pasteboard ? pasteboard->changeCount() : 0;
    setBusy(true);
    setNotice(std::nullopt);

    QCoro::Task<QByteArray> rendering = renderPng();
    QByteArray png;
    std::exception_ptr error;
    try {
        png = co_await rendering;
    } catch (...) {
        error = std::current_exception();
    }
    // The model was destroyed while rendering, so nothing of it is touched, not even busy.
    if (!self)
        co_return;
    // A render error is reported only while current; a stale editor only releases busy.
    if (error || !isCurrent(lifecycle, window)) {
        if (error && isCurrent(lifecycle, window))
            setIssue(errorDescription(error));
        finishExport(lifecycle);
        co_return;
    }

    switch (action) {
    case ScreenshotExportAction::copy: {
        if (pasteboard->changeCount() != changeCount) {
            setNotice(tr8("剪贴板已更新，未覆盖现有内容。"));
        } else {
            PasteboardBundle bundle;
            bundle.set(QStringLiteral("image/png"), png);
            // A failed write is reported with the renderer's cannotRender description.
            if (pasteboard->write(bundle))
                setNotice(tr8("截图已复制"));
            else
                setIssue(
                    ScreenshotRenderError(ScreenshotRenderError::Kind::cannotRender).description());
        }
        finishExport(lifecycle);
        co_return;
    }
    case ScreenshotExportAction::save:
        askForDestination(std::move(png), lifecycle, window); // finishes when the dialog ends
        co_return;
    case ScreenshotExportAction::vault: {
        std::shared_ptr<ScreenshotExportSnapshot> snapshot;
        try {
            // The PNG goes into a snapshot file so the vault can save it from a local file URL; if
            // the snapshot cannot be made, the export ends with that error.
            snapshot = std::make_shared<ScreenshotExportSnapshot>(
                snapshotParent(), png, screenshotExportFileName(m_imagePath));
        } catch (...) {
            if (isCurrent(lifecycle, window))
                setIssue(errorDescription(std::current_exception()));
            finishExport(lifecycle);
            co_return;
        }
        std::exception_ptr saveError;
        try {
            auto saving = vault->save(QUrl::fromLocalFile(snapshot->path()), std::nullopt, uti::png,
                                      std::nullopt);
            co_await std::move(saving);
        } catch (...) {
            saveError = std::current_exception();
        }
        snapshot.reset(); // the folder goes either way
        // Checked after the snapshot is released, which does not need the model.
        if (!self)
            co_return;
        finishExport(lifecycle, window, saveError, tr8("已保存到收藏"));
        co_return;
    }
    }
}

void ScreenshotEditorModel::askForDestination(QByteArray png, QUuid lifecycle,
                                              QPointer<QObject> window)
{
    const QPointer<ScreenshotEditorModel> self(this);
    // Shared flag so the completion acts once and so the code below can tell whether the dialog
    // already finished during the call.
    const auto ended = std::make_shared<bool>(false);
    auto finished = [self, png = std::move(png), lifecycle, window,
                     ended](std::optional<QString> path) mutable {
        if (*ended || !self)
            return;
        *ended = true;
        // The dialog is over, so its stored cancel is dropped.
        self->setActiveSaveDialog(nullptr);
        if (!path || path->isEmpty() || !self->isCurrent(lifecycle, window)) {
            self->finishExport(lifecycle); // cancelled: nothing written, nothing said
            return;
        }
        // The write runs as its own task, which releases busy and reports when done.
        QCoro::connect(self->writeCopy(std::move(png), *path, lifecycle, window), self.data(),
                       [] {});
    };
    std::function<void()> cancel =
        m_services.saveDialog(window, screenshotExportFileName(m_imagePath), std::move(finished));
    // A dialog that already finished has nothing left to cancel.
    if (self && !*ended && cancel)
        setActiveSaveDialog(std::move(cancel));
}

QCoro::Task<> ScreenshotEditorModel::writeCopy(QByteArray png, QString path, QUuid lifecycle,
                                               QPointer<QObject> window)
{
    const QPointer<ScreenshotEditorModel> self(this);
    // Read on the calling thread before the background work starts.
    const mode_t mode = userFileMode();
    auto work = [png = std::move(png), path, source = m_imagePath, mode] {
        // Checked right before the write, on the same thread, so the check holds for it.
        ScreenshotRenderer::validateDestination(path, source);
        // Exceptions from the destination check or the write land in error below and are reported
        // through finishExport.
        fileio::writeAtomically(path, png, mode);
        return true;
    };
    QCoro::Task<bool> writing = runInBackground(std::move(work));
    std::exception_ptr error;
    try {
        co_await writing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    finishExport(lifecycle, window, error, tr8("截图副本已保存"));
}

QCoro::Task<std::shared_ptr<ScreenshotExportSnapshot>> ScreenshotEditorModel::makeShareSnapshot()
{
    // Throws CancellationError rather than returning nothing, which prepare treats as nothing to
    // report.
    if (!canStartExport())
        throw CancellationError();
    const QPointer<ScreenshotEditorModel> self(this);
    const QUuid lifecycle = m_lifecycle;
    const QPointer<QObject> window = m_editorWindow;
    const QString fileName = screenshotExportFileName(m_imagePath);
    const QString parent = snapshotParent();
    setBusy(true);

    QCoro::Task<QByteArray> rendering = renderPng();
    QByteArray png;
    try {
        png = co_await rendering;
    } catch (...) {
        // A render failure releases busy, when the model still exists, and reaches the caller
        // unchanged.
        if (self)
            finishExport(lifecycle);
        throw;
    }
    if (!self)
        throw CancellationError();
    if (!isCurrent(lifecycle, window)) {
        finishExport(lifecycle);
        throw CancellationError();
    }
    try {
        // Busy is released on both paths; the snapshot's folder goes when its last shared pointer
        // is released.
        auto snapshot = std::make_shared<ScreenshotExportSnapshot>(parent, png, fileName);
        finishExport(lifecycle);
        co_return snapshot;
    } catch (...) {
        finishExport(lifecycle);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------

ScreenshotShareCoordinator::ScreenshotShareCoordinator(ScreenshotEditorModel &model,
                                                       QObject *anchor,
                                                       std::function<bool()> anchorShown,
                                                       QObject *parent)
    : QObject(parent), m_model(&model), m_anchor(anchor), m_anchorShown(std::move(anchorShown))
{}

void ScreenshotShareCoordinator::share()
{
    // m_preparing drops repeated calls while a snapshot is prepared; without a share menu service,
    // share does nothing.
    if (m_preparing || !m_model || !m_model->exportServices().shareMenu)
        return;
    m_preparing = true;
    QCoro::connect(prepare(), this, [] {});
}

QCoro::Task<> ScreenshotShareCoordinator::prepare()
{
    const QPointer<ScreenshotShareCoordinator> self(this);
    const QPointer<ScreenshotEditorModel> model = m_model;
    std::shared_ptr<ScreenshotExportSnapshot> snapshot;
    std::exception_ptr error;
    try {
        auto making = model->makeShareSnapshot();
        snapshot = co_await std::move(making);
    } catch (const CancellationError &) {
        // the editor cannot share now, or went away: nothing to say
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return; // the snapshot, if any, goes with this frame
    // The share menu appears only while the anchor exists and is reported shown; otherwise a ready
    // snapshot is dropped without a word.
    const bool shown = m_anchor && m_anchorShown && m_anchorShown();
    if (snapshot && shown && model) {
        auto report = [model](const QString &failure) {
            if (model)
                model->setIssue(failure);
        };
        // The snapshot passes to the share session; report sends later failures to the model while
        // it still exists.
        ScreenshotShareSessions::present(model->exportServices().shareMenu, std::move(snapshot),
                                         m_anchor, std::move(report));
    } else if (error && shown && model) {
        model->setIssue(errorDescription(error));
    }
    // Releases a snapshot that was not handed on; clearing m_preparing then allows another share.
    snapshot.reset();
    m_preparing = false;
}

} // namespace wm

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_screenshotsharecoordinator.cpp"
