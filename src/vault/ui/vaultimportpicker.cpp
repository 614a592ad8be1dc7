/*
 * Implements the vault's import chooser. pick uses the portal chooser when it is offered.
 * Otherwise it opens a widget file dialog that accepts files and folders in one mixed selection,
 * and it hands the callback the chosen URLs or an empty list when the dialog is not accepted.
 */
#include "vault/ui/vaultimportpicker.h"

#include "core/localizedtext.h"
#include "ui/portalimportchooser.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QPushButton>

namespace wm::VaultImportPicker {

namespace {

// The widget-based dialog with multi-selection in its views; accepting takes whatever is
// selected, files and folders alike, instead of descending into a selected folder.
class FilesAndFoldersDialog : public QFileDialog {
public:
    explicit FilesAndFoldersDialog(QWidget *parent) : QFileDialog(parent)
    {
        // Only this widget dialog can take files and folders in one selection.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setDirectory(QDir::home());
        // The views found here get ExtendedSelection, so several rows can be selected at once,
        // folders included.
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

    void accept() override
    {
        QList<QUrl> urls;
        // The selection is read from the child view named "listView". If that view is missing, or
        // its model is not a QFileSystemModel, the list stays empty.
        if (auto *view = findChild<QAbstractItemView *>(QStringLiteral("listView"))) {
            auto *model = qobject_cast<QFileSystemModel *>(view->model());
            if (model)
                for (const QModelIndex &index : view->selectionModel()->selectedRows())
                    urls.append(QUrl::fromLocalFile(model->filePath(index)));
        }
        // With no rows collected, QFileDialog's own accept handling runs instead.
        if (urls.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        m_urls = urls;
        // This skips QFileDialog's accept, so a selected folder is returned rather than opened.
        QDialog::accept();
    }

    // The rows stored by accept win; otherwise the base dialog's selectedUrls are used.
    QList<QUrl> chosen() const { return m_urls.isEmpty() ? selectedUrls() : m_urls; }

private:
    QList<QUrl> m_urls;
};

} // namespace

void pick(QWidget *parent, std::function<void(QList<QUrl>)> chosen)
{
    if (PortalImportChooser::offered()) {
        PortalImportChooser::pick(parent, std::move(chosen));
        return;
    }
    auto *dialog = new FilesAndFoldersDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr8("导入文件或文件夹"));
    // The callback is copied into the lambda, and any result other than Accepted yields an empty
    // list.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, chosen](int result) {
        chosen(result == QDialog::Accepted ? dialog->chosen() : QList<QUrl>());
    });
    dialog->open();
}

} // namespace wm::VaultImportPicker
