/*
 * Shares the preview window's current file through a working copy. shareCurrent ignores requests
 * while the window is busy, dismissed or gone. share marks the window busy, copies the file off
 * the GUI thread while holding the file owner, then releases the owner. A failure becomes an
 * alert, a window dismissed meanwhile gets the copy discarded, and otherwise a share session with
 * the copy opens under the share button. The busy flag is cleared at the end while the window
 * still exists.
 */
#include "preview/ui/clippreviewshare.h"

#include "core/async.h"
#include "core/errordescription.h"
#include "preview/clippreviewsharesession.h"
#include "preview/ui/clippreviewwindow.h"

#include <QToolButton>
#include <optional>

namespace wm {

ClipPreviewShare::ClipPreviewShare(ClipPreviewWindow *window, platform::ShareMenuOpener menu,
                                   QString workingRoot, MakeCopy makeCopy)
    : QObject(window), m_window(window), m_menu(std::move(menu)),
      m_workingRoot(std::move(workingRoot)), m_makeCopy(std::move(makeCopy))
{
    // The default copy is limited to ClipActionFile::defaultMaximumBytes.
    if (!m_makeCopy) {
        m_makeCopy = [](const QString &source, const QString &root) {
            return ClipActionFile::makeCopy(source, root, ClipActionFile::defaultMaximumBytes);
        };
    }
}

void ClipPreviewShare::shareCurrent()
{
    if (!m_window || m_window->model().isBusy() || m_window->model().isDismissed())
        return;
    QCoro::connect(share(), this, [] {});
}

QCoro::Task<> ClipPreviewShare::share()
{
    QPointer<ClipPreviewWindow> window = m_window;
    const platform::ShareMenuOpener menu = m_menu;
    // Busy disables the actions and makes shareCurrent refuse, so only one copy is made at a time.
    window->model().setBusy(true);
    const QString path = window->model().currentPath();
    // The owner keeps the previewed files until the copy exists; it is reset right after the copy
    // finishes or fails.
    ClipPreviewFileOwnerRef owner = window->model().fileOwner(); // kept until the copy exists
    auto work = [path, root = m_workingRoot, makeCopy = m_makeCopy] {
        return makeCopy(path, root);
    };
    std::optional<ClipActionFile> copy;
    std::optional<QString> failure;
    try {
        QCoro::Task<ClipActionFile> copying = runInBackground(std::move(work));
        copy = co_await copying;
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    owner.reset();
    if (failure) {
        ClipPreviewWindow::showFailure(window, *failure);
    } else if (!window || window->model().isDismissed()) {
        copy->discard();
    } else {
        auto session = std::make_shared<ClipPreviewShareSession>(
            std::move(*copy), [window](const QString &sentence) {
                ClipPreviewWindow::showFailure(window, sentence);
            });
        session->show(window->shareButton(), menu);
    }
    // Skipped when the window is gone, since there is no model left to update.
    if (window)
        window->model().setBusy(false);
}

} // namespace wm

#include "moc_clippreviewshare.cpp"
