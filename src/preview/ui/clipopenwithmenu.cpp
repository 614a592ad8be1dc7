#include "preview/ui/clipopenwithmenu.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "platform/desktopapplications.h"
#include "preview/clipexternalopenstore.h"
#include "preview/ui/clippreviewwindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

QIcon applicationIcon(const DesktopApplication &application)
{
    if (application.iconName.startsWith(QLatin1Char('/')))
        return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

} // namespace

ClipOpenWithMenu::ClipOpenWithMenu(ClipPreviewWindow *window, DesktopApplications &applications,
                                   ClipExternalOpenStore &store)
    : QObject(window), m_window(window), m_applications(applications), m_store(store)
{}

void ClipOpenWithMenu::popUp()
{
    if (!m_window || m_window->model().isBusy() || m_window->model().isDismissed())
        return;
    const QString path = m_window->model().currentPath();
    const QList<ClipOpenWith::Item> items =
        ClipOpenWith::items(m_applications.defaultFor(path), m_applications.applicationsFor(path));
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(m_window);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ClipOpenWith::Item &item : items) {
        QAction *action = m_menu->addAction(applicationIcon(item.application), item.title);
        const QString id = item.application.id;
        connect(action, &QAction::triggered, this, [this, id] { openCurrent(id); });
    }
    if (!items.isEmpty())
        m_menu->addSeparator();
    connect(m_menu->addAction(tr8("选择其他 App…")), &QAction::triggered, this,
            &ClipOpenWithMenu::chooseApplication);
    QWidget *button = m_window->openWithButton();
    m_menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

void ClipOpenWithMenu::chooseApplication()
{
    if (!m_window)
        return;
    auto *dialog = new QDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr8("选择其他 App…"));
    auto *column = new QVBoxLayout(dialog);
    auto *list = new QListWidget(dialog);
    for (const DesktopApplication &application : m_applications.allApplications()) {
        auto *row = new QListWidgetItem(applicationIcon(application), application.name, list);
        row->setData(Qt::UserRole, application.id);
    }
    column->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *open = buttons->addButton(tr8("打开"), QDialogButtonBox::AcceptRole);
    open->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, dialog, &QDialog::accept);
    QPointer<ClipOpenWithMenu> self(this);
    connect(dialog, &QDialog::accepted, this, [self, list] {
        if (self && list->currentItem())
            self->openCurrent(list->currentItem()->data(Qt::UserRole).toString());
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->resize(360, 420);
    dialog->open();
}

void ClipOpenWithMenu::openCurrent(const QString &applicationID)
{
    if (!m_window || m_window->model().isBusy() || m_window->model().isDismissed() ||
        applicationID.isEmpty())
        return;
    QCoro::connect(open(applicationID), this, [] {});
}

QCoro::Task<> ClipOpenWithMenu::open(QString applicationID)
{
    QPointer<ClipPreviewWindow> window = m_window;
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
        const QString sentence = errorDescription(std::current_exception());
        if (window)
            window->model().setBusy(false);
        ClipPreviewWindow::showFailure(window, sentence);
        co_return;
    }
    if (!window || window->model().isDismissed()) {
        copy->discard();
        co_return;
    }
    window->model().setBusy(false);
    if (const std::optional<QString> failure = m_applications.launch(applicationID, copy->path)) {
        copy->discard();
        ClipPreviewWindow::showFailure(window, *failure);
        co_return;
    }
    window->model().dismiss();
}

} // namespace wm
