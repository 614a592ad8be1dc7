/*
 * Builds the application chooser dialog, whose callback runs exactly once: with the selected id on
 * acceptance, else with nothing. Also resolves an application's icon from a file path or from the
 * icon theme.
 */
#include "preview/ui/clipapplicationchooser.h"

#include "core/localizedtext.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace wm {

QIcon applicationIcon(const DesktopApplication &application)
{
    // A leading '/' marks an absolute file; any other name is looked up in the icon theme.
    if (application.iconName.startsWith(QLatin1Char('/')))
        return QIcon(application.iconName);
    return QIcon::fromTheme(application.iconName);
}

QDialog *chooseApplication(QWidget *parent, const QList<DesktopApplication> &applications,
                           std::function<void(std::optional<QString> applicationID)> chosen)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr8("选择其他 App…"));
    if (parent)
        dialog->setPalette(parent->palette()); // the window's light or dark scheme
    auto *column = new QVBoxLayout(dialog);
    auto *list = new QListWidget(dialog);
    for (const DesktopApplication &application : applications) {
        auto *row = new QListWidgetItem(applicationIcon(application), application.name, list);
        // The id travels in UserRole and is read back from the current row on acceptance.
        row->setData(Qt::UserRole, application.id);
    }
    column->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *open = buttons->addButton(tr8("打开"), QDialogButtonBox::AcceptRole);
    open->setDefault(true);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Activating a row (double-click or Enter) accepts, like the Open button.
    QObject::connect(list, &QListWidget::itemActivated, dialog, &QDialog::accept);
    // `finished` comes once, for accept, reject and a closed or destroyed dialog alike.
    auto once = std::make_shared<decltype(chosen)>(std::move(chosen));
    // The shared slot lets this handler and the destroyed handler below use one callback,
    // whichever runs first.
    QObject::connect(dialog, &QDialog::finished, dialog, [once, list](int result) {
        if (!*once)
            return;
        // The slot is emptied before the call, so the destroyed handler later finds nothing to
        // call.
        const auto callback = std::exchange(*once, nullptr);
        QListWidgetItem *current = list->currentItem();
        // Acceptance with no current row reports nothing, like a cancel.
        if (result == QDialog::Accepted && current)
            callback(current->data(Qt::UserRole).toString());
        else
            callback(std::nullopt);
    });
    // There is no context object, because the dialog is already going; this covers destruction
    // without a finished signal.
    QObject::connect(dialog, &QObject::destroyed, [once] {
        if (*once)
            std::exchange(*once, nullptr)(std::nullopt);
    });
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->resize(360, 420);
    // open() returns at once; the result arrives only through the callback.
    dialog->open();
    return dialog;
}

} // namespace wm
