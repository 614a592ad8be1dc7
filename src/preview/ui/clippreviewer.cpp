/*
 * Turns files or received clips into the one current preview window, and runs the markup and
 * export actions for history entries. Both present overloads end in show, which dismisses any
 * current window, gives the new one a fresh presentation ID, and wires its edit and dismissal
 * callbacks through a QPointer so a window outliving the previewer calls into nothing.
 * previewDidDismiss forgets the window only when the dismissed ID is still current. openEditor and
 * finishExport copy files first (off the GUI thread, or with a bounded read) and hand the copy to
 * the editor, the default application or the file manager; failures become one sentence.
 */
#include "preview/ui/clippreviewer.h"

#include "core/apperror.h"
#include "core/async.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "platform/desktopopener.h"
#include "preview/clipactionfile.h"
#include "preview/clipexportdestination.h"
#include "preview/clipimageediting.h"
#include "preview/clippreviewactionerror.h"
#include "preview/clippreviewsnapshot.h"
#include "preview/ui/clipopenwithmenu.h"
#include "preview/ui/clippreviewshare.h"
#include "preview/ui/clippreviewwindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace wm {

namespace {

// A snapshot that could not be made: its sentence, or nothing.
std::shared_ptr<ClipPreviewSnapshot> makeSnapshot(const ReceivedClip &clip,
                                                  const ClipPreviewer::Environment &env)
{
    // Any exception from making the snapshot, of any type, becomes one sentence for reportError;
    // the empty pointer tells every caller to stop, with the failure already reported.
    try {
        return ClipPreviewSnapshot::make(clip, env.storageDirectory, env.exportsRoot);
    } catch (...) {
        if (env.reportError)
            env.reportError(errorDescription(std::current_exception()));
        return {};
    }
}

} // namespace

ClipPreviewer::ClipPreviewer(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
    // With a chooser always set, exportAndOpen can call chooseDestination without checking it.
    if (!m_env.chooseDestination)
        m_env.chooseDestination = &ClipPreviewer::chooseWithDialog;
}

ClipPreviewWindow *ClipPreviewer::preview() const
{
    // Null before the first presentation, after a dismissal, and once the window has deleted
    // itself, because m_preview is a QPointer.
    return m_preview.data();
}

ClipPreviewer::~ClipPreviewer()
{
    // Dismissing through the model lets the window take its usual dismissal path instead of
    // staying on screen after its previewer is gone.
    if (m_preview)
        m_preview->model().dismiss();
}

// Only existing local files are kept: a remote URL, or a local file that has since been deleted,
// is dropped. With nothing left, no window opens and onDismiss runs at once, so the caller's
// cleanup still happens.
void ClipPreviewer::present(const QList<QUrl> &urls, std::function<void()> onDismiss)
{
    QList<QString> paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty()) {
        if (onDismiss)
            onDismiss();
        return;
    }
    // onDismiss becomes the release function of the window's file owner.
    show(paths, std::move(onDismiss));
}

void ClipPreviewer::present(const ReceivedClip &clip)
{
    const std::shared_ptr<ClipPreviewSnapshot> snapshot = makeSnapshot(clip, m_env);
    if (!snapshot)
        return;
    // The empty lambda exists only to capture the snapshot: its shared_ptr lives as long as the
    // file owner keeps the release function, so the snapshot's files stay while the preview shows
    // them.
    show(snapshot->paths(), [snapshot] {});
}

void ClipPreviewer::show(const QList<QString> &paths, std::function<void()> release)
{
    // The active window serves as both the placement parent and the input to the colour-scheme
    // callback.
    QWidget *parent = QApplication::activeWindow();
    if (m_preview)
        m_preview->model().dismiss();
    const QUuid id = QUuid::createUuid();
    // Each presentation gets its own ID. A replaced window's later onDismiss carries the old ID,
    // and previewDidDismiss ignores it.
    m_presentationID = id;

    ClipPreviewWindowModel::Parameters parameters;
    parameters.paths = paths;
    // The release function goes into a shared file owner. The edit callback receives it as an
    // owner reference and passes it on to openEditor.
    parameters.fileOwner = std::make_shared<ClipPreviewFileOwner>(std::move(release));
    QPointer<ClipPreviewer> self(this);
    parameters.editImage = [self](const QString &image, ClipPreviewFileOwnerRef owner) {
        // The window can outlive the previewer, so a request after the previewer is gone is
        // ignored, as is an image the editor cannot take. Failures are alerts with no parent.
        if (!self || !ClipImageEditing::canEdit(image))
            return;
        // The empty continuation lets the task run to its end without awaiting it here; self is
        // its context object.
        QCoro::connect(self->openEditor(image, std::move(owner),
                                        [](const QString &sentence) {
                                            ClipPreviewWindow::showFailure(nullptr, sentence);
                                        }),
                       self.data(), [] {});
    };
    parameters.onDismiss = [self, id] {
        if (self)
            self->previewDidDismiss(id);
    };
    // Without a colourScheme callback, the window is always light.
    const ColorScheme scheme = m_env.colorScheme ? m_env.colorScheme(parent) : ColorScheme::light;
    m_preview = new ClipPreviewWindow(std::move(parameters), scheme, parent);
    // Without both the applications and the store, no menu exists and openWithRequested reaches
    // nothing.
    if (m_env.applications && m_env.externalOpen) {
        auto *openWith = new ClipOpenWithMenu(m_preview, *m_env.applications, *m_env.externalOpen);
        connect(m_preview, &ClipPreviewWindow::openWithRequested, openWith,
                &ClipOpenWithMenu::popUp);
    }
    if (m_env.shareMenu) {
        // The share helper is parented to the window, so it goes when the window goes.
        auto *share = new ClipPreviewShare(m_preview, m_env.shareMenu, m_env.workingRoot);
        connect(m_preview, &ClipPreviewWindow::shareRequested, share,
                &ClipPreviewShare::shareCurrent);
    }
    m_preview->present();
}

void ClipPreviewer::previewDidDismiss(const QUuid &id)
{
    // A dismissal from a window already replaced must not clear the newer window's state.
    if (m_presentationID != id)
        return;
    m_presentationID.reset();
    // Only the pointer is cleared; the window deletes itself in its own dismissal.
    m_preview.clear();
}

// Looks only at previewURL. edit instead searches the snapshot's paths, so the two checks can
// disagree.
bool ClipPreviewer::canEdit(const ReceivedClip &clip) const
{
    return clip.previewURL && clip.previewURL->isLocalFile() &&
           ClipImageEditing::canEdit(clip.previewURL->toLocalFile());
}

void ClipPreviewer::edit(const ReceivedClip &clip)
{
    // Only the first editable path is opened. The snapshot is passed as owner, so its files stay
    // until the working copy exists. When no path is editable, the unsupported-image sentence is
    // reported.
    const std::shared_ptr<ClipPreviewSnapshot> snapshot = makeSnapshot(clip, m_env);
    if (!snapshot)
        return;
    for (const QString &path : snapshot->paths()) {
        if (!ClipImageEditing::canEdit(path))
            continue;
        // The callback holds a copy of reportError, not this, so it still works after the
        // previewer is destroyed.
        const std::function<void(const QString &)> report = m_env.reportError;
        QCoro::connect(openEditor(path, snapshot,
                                  [report](const QString &sentence) {
                                      if (report)
                                          report(sentence);
                                  }),
                       this, [] {});
        return;
    }
    if (m_env.reportError)
        m_env.reportError(
            ClipPreviewActionError(ClipPreviewActionError::Case::unsupportedImage).description());
}

// The parameters are taken by value because the coroutine runs past the caller's frame. After the
// co_await, this may be gone, so only self is used from then on. The copy is limited to
// ClipImageEditing::maximumBytes.
QCoro::Task<> ClipPreviewer::openEditor(QString image, std::shared_ptr<void> owner,
                                        std::function<void(const QString &)> failed)
{
    QPointer<ClipPreviewer> self(this);
    const QString root = m_env.workingRoot;
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [image, root] {
        return ClipActionFile::makeCopy(image, root, ClipImageEditing::maximumBytes);
    };
    std::optional<ClipActionFile> copy;
    try {
        QCoro::Task<ClipActionFile> copying = runInBackground(std::move(work));
        copy = co_await copying;
    } catch (...) {
        // After a failure, copy stays empty. The code still passes the owner reset below and then
        // returns.
        failed(errorDescription(std::current_exception()));
    }
    // Reached on both success and failure, so the snapshot or preview files are never held longer
    // than the copy takes.
    owner.reset(); // the files it protected may go now
    if (!copy)
        co_return;
    // With no previewer or no editor, nothing will own the copy's directory, so the copy is
    // removed here.
    if (!self || !self->m_env.openEditor) {
        copy->discard();
        co_return;
    }
    // From here on, the editor owns copy->directory, as the Environment contract states.
    self->m_env.openEditor(copy->path, copy->directory);
}

void ClipPreviewer::exportAndOpen(const ReceivedClip &clip)
{
    const std::shared_ptr<ClipPreviewSnapshot> snapshot = makeSnapshot(clip, m_env);
    if (!snapshot)
        return;
    // Only the first path is exported. The chooser runs asynchronously, so the lambda below keeps
    // the snapshot alive until the choice arrives.
    const QString source = snapshot->paths().first();
    QPointer<ClipPreviewer> self(this);
    // The snapshot lives until the choice has been handled.
    m_env.chooseDestination(QApplication::activeWindow(), QFileInfo(source).fileName(),
                            [self, snapshot, source](const QString &chosen) {
                                // An empty path means the user cancelled, so nothing is written.
                                if (self && !chosen.isEmpty())
                                    self->finishExport(source, chosen);
                            });
}

void ClipPreviewer::finishExport(const QString &source, const QString &chosen)
{
    // The lambda captures this, which holds because finishExport runs synchronously.
    auto report = [this](const QString &sentence) {
        if (m_env.reportError)
            m_env.reportError(sentence);
    };
    // A copy written into the history cache would mix with stored entries, so such a destination
    // is refused before anything is read.
    if (ClipExportDestination::insideHistoryCache(chosen, m_env.storageDirectory)) {
        report(AppError::invalid("请选择历史缓存以外的位置保存副本。").message());
        return;
    }
    try {
        // At most 2 × 8,388,608 = 16,777,216 bytes are read. A read that is not ok is reported as
        // the unavailable case. The write is atomic, with mode 0644.
        const fileio::BoundedRead read = fileio::readBounded(source, 2 * 8'388'608);
        if (!read.ok())
            throw ClipPreviewActionError(ClipPreviewActionError::Case::unavailable);
        fileio::writeAtomically(chosen, *read.data, 0644);
    } catch (...) {
        report(errorDescription(std::current_exception()));
        return;
    }
    const QString notOpened = tr8("副本已保存，请选择合适的 App 打开。");
    // Destinations the store classes as programs are never launched, only revealed in the file
    // manager. The user is told the copy was saved.
    if (ClipExportDestination::isProgram(chosen)) {
        if (m_env.reveal)
            m_env.reveal(chosen);
        report(notOpened);
        return;
    }
    // A missing opener and a failed open both end in the same sentence, since the copy exists
    // either way.
    if (!m_env.opener || !m_env.opener->openWithDefaultApplication(chosen))
        report(notOpened);
}

// The dialog deletes itself on close. The filter comes from the suggested name's extension:
// "photo.png" has suffix "png" and a non-default MIME type, so that type becomes the filter.
// "notes" has no suffix and gets no filter.
void ClipPreviewer::chooseWithDialog(QWidget *parent, const QString &suggestedName,
                                     std::function<void(const QString &)> done)
{
    auto *dialog = new QFileDialog(parent, tr8("导出并打开…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setLabelText(QFileDialog::Accept, tr8("保存并打开"));
    const QString suffix = QFileInfo(suggestedName).suffix();
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(suggestedName, QMimeDatabase::MatchExtension);
    if (!suffix.isEmpty() && !type.isDefault())
        dialog->setMimeTypeFilters({type.name()});
    dialog->selectFile(suggestedName);
    // With a parent, only that window is blocked; without one, the whole application is.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        // A rejected dialog, or an accepted one with no selection, gives done an empty text, which
        // exportAndOpen treats as a cancel.
        done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    dialog->open();
}

} // namespace wm

#include "moc_clippreviewer.cpp"
