/*
 * Opens the save dialog for a screenshot copy. The returned callable uses the desktop portal's
 * file chooser when one is offered, and otherwise a window-modal QFileDialog. Either way it
 * reports the chosen path, or nullopt, through `finished`. It hands back a closer: for the
 * QFileDialog the closer rejects the dialog while it is still open, and for the portal it does
 * nothing.
 */
#include "screenshots/ui/screenshotsavedialog.h"

#include "core/localizedtext.h"
#include "platform/portalfilechooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QWindow>

namespace wm {

ScreenshotSaveDialog screenshotFileDialog()
{
    return [](QObject *window, const QString &fileName,
              std::function<void(std::optional<QString>)> finished) -> std::function<void()> {
        if (platform::PortalFileChooser::offered()) {
            // The desktop's own dialog: it closes by itself when the editor is gone.
            auto *widget = qobject_cast<QWidget *>(window);
            // A non-widget `window` passes a null handle, so the portal dialog then has no parent
            // window.
            platform::PortalFileChooser::save(
                window, widget ? widget->window()->windowHandle() : nullptr, tr8("保存截图副本"),
                fileName, QString(), std::move(finished));
            return [] {};
        }
        auto *dialog = new QFileDialog(qobject_cast<QWidget *>(window), tr8("保存截图副本"));
        // WA_DeleteOnClose frees the dialog once it closes, so nothing else owns it. The closer
        // holds a QPointer because that pointer turns null after the deletion.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setMimeTypeFilters({QStringLiteral("image/png")});
        dialog->setDefaultSuffix(QStringLiteral("png"));
        dialog->selectFile(fileName);
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog as context object drops this connection when the dialog is destroyed. An
        // accepted dialog with no selected file still reports nullopt.
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, finished = std::move(finished)](int result) {
                             const QStringList files = dialog->selectedFiles();
                             if (result == QDialog::Accepted && !files.isEmpty())
                                 finished(files.first());
                             else
                                 finished(std::nullopt);
                         });
        dialog->open();
        // Rejecting emits `finished` with a rejected result, so a closed-early dialog reports
        // nullopt through the same lambda. Once the dialog is gone, the closer does nothing.
        return [dialog = QPointer<QFileDialog>(dialog)] {
            if (dialog)
                dialog->reject();
        };
    };
}

} // namespace wm
