/*
 * Offers the current preview file to another application. popUp builds a menu of ClipOpenWith
 * items plus the chooser entry, and a choice runs open. open is a coroutine: it marks the model
 * busy, asks the store for a working copy, launches the application on it, and dismisses the
 * preview. The window is guarded by a QPointer across the wait, because it may close meanwhile.
 */
#include "preview/ui/clipopenwithmenu.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "preview/clipexternalopenstore.h"
#include "preview/ui/clipapplicationchooser.h"
#include "preview/ui/clippreviewwindow.h"

#include <QMenu>
#include <QPushButton>

namespace wm {

ClipOpenWithMenu::ClipOpenWithMenu(ClipPreviewWindow *window, DesktopApplications &applications,
                                   ClipExternalOpenStore &store)
    : QObject(window), m_window(window), m_applications(applications), m_store(store)
{}

void ClipOpenWithMenu::popUp()
{
    // Busy or dismissed previews get no menu, so a copy being prepared cannot be joined by
    // another.
    if (!m_window || m_window->model().isBusy() || m_window->model().isDismissed())
        return;
    const QString path = m_window->model().currentPath();
    const QList<ClipOpenWith::Item> items =
        ClipOpenWith::items(m_applications.defaultFor(path), m_applications.applicationsFor(path));
    // Deferred deletion lets a menu that is still closing finish its own events.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(m_window);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setPalette(m_window->palette()); // the panel's light or dark scheme
    for (const ClipOpenWith::Item &item : items) {
        QAction *action = m_menu->addAction(applicationIcon(item.application), item.title);
        const QString id = item.application.id;
        // The id is captured by value, so each action opens its own application.
        connect(action, &QAction::triggered, this, [this, id] { openCurrent(id); });
    }
    if (!items.isEmpty())
        m_menu->addSeparator();
    connect(m_menu->addAction(tr8("选择其他 App…")), &QAction::triggered, this,
            &ClipOpenWithMenu::chooseApplication);
    QWidget *button = m_window->openWithButton();
    // Placed 4 pixels below the button's lower edge.
    m_menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

void ClipOpenWithMenu::chooseApplication()
{
    if (!m_window)
        return;
    // The dialog can outlive this object; the QPointer turns a late choice into nothing.
    QPointer<ClipOpenWithMenu> self(this);
    wm::chooseApplication(m_window, m_applications.allApplications(),
                          [self](std::optional<QString> applicationID) {
                              if (self && applicationID)
                                  self->openCurrent(*applicationID);
                          });
}

void ClipOpenWithMenu::openCurrent(const QString &applicationID)
{
    if (!m_window || m_window->model().isBusy() || m_window->model().isDismissed() ||
        applicationID.isEmpty())
        return;
    // The task runs detached; QCoro::connect ties its continuation to this object and needs no
    // result.
    QCoro::connect(open(applicationID), this, [] {});
}

QCoro::Task<> ClipOpenWithMenu::open(QString applicationID)
{
    QPointer<ClipPreviewWindow> window = m_window;
    // Read before the first suspension; openCurrent has just checked the window, so it is still
    // there.
    ClipPreviewWindowModel &model = window->model();
    model.setBusy(true);
    const QString path = model.currentPath();
    const ClipPreviewFileOwnerRef owner = model.fileOwner(); // the files stay until the copy exists
    const QSet<QString> running = m_applications.runningApplicationIDs();
    std::optional<ClipActionFile> copy;
    try {
        QCoro::Task<ClipActionFile> preparing =
            m_store.prepareCopy(path, applicationID, running, QDateTime::currentDateTimeUtc());
        copy = co_await preparing;
    } catch (...) {
        // The sentence is taken inside the catch, while current_exception still names the error.
        const QString sentence = errorDescription(std::current_exception());
        if (window)
            window->model().setBusy(false);
        ClipPreviewWindow::showFailure(window, sentence);
        co_return;
    }
    // A preview dismissed during preparation no longer wants the copy, so it is discarded.
    if (!window || window->model().isDismissed()) {
        copy->discard();
        co_return;
    }
    // Busy ends before the launch, so a failure leaves the preview usable again.
    window->model().setBusy(false);
    // launch returns a sentence on failure and nothing on success; on failure the copy is
    // discarded.
    if (const std::optional<QString> failure = m_applications.launch(applicationID, copy->path)) {
        copy->discard();
        ClipPreviewWindow::showFailure(window, *failure);
        co_return;
    }
    // Only a successful launch dismisses the preview.
    window->model().dismiss();
}

} // namespace wm

#include "moc_clipopenwithmenu.cpp"
