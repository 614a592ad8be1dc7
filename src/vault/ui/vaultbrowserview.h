#pragma once

#include "vault/browser/vaultexportpresenter.h"
#include "vault/vaultentry.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace wm {

class VaultBrowserPresenter;

// The vault browser page: header row (with the host's leading header), progress, notice, the
// open folder's rows or the empty state, and the selection bar; it presents the name prompt,
// the delete dialog, the move sheet, the export sheet and the error alert while the presenter's
// state asks for them.
class VaultBrowserView : public QWidget {
    Q_OBJECT
public:
    // Chooses files and folders to import (several, both kinds); empty when cancelled. `parent`
    // is the control that asked for it (the add button, the empty state's button), or the view.
    using ImportPicker = std::function<void(QWidget *parent, std::function<void(QList<QUrl>)>)>;

    VaultBrowserView(VaultBrowserPresenter &presenter, VaultExportPresenter::Services exportServices,
                     QWidget *leadingHeader = nullptr, QWidget *parent = nullptr);

    void setImportPicker(ImportPicker picker) { m_importPicker = std::move(picker); }

    // Parts the tests look at.
    QListWidget *list() const { return m_list; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *searchButton() const { return m_searchButton; }
    QPushButton *selectButton() const { return m_select; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *selectionBar() const { return m_selectionBar; }
    bool selectionBarOnTwoLines() const;
    QDialog *moveSheet() const { return m_moveSheet; }
    QDialog *exportSheet() const { return m_exportSheet; }
    QDialog *namePrompt() const { return m_namePrompt; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeHeader(QWidget *leadingHeader);
    QWidget *makeEmptyState();
    QWidget *makeSelectionBar();
    void refresh();
    void refreshRows();
    void syncDialogs();
    // Opens the importer for `control` (the add button or the empty state's button).
    void startImportFrom(QWidget *control);
    void layOutSelectionBar();
    void showEntryMenu(const QPoint &position);
    // The entry a row shows; none for no row.
    std::optional<VaultEntry> entryOf(const QListWidgetItem *item) const;
    void openNamePrompt();
    void openDeleteDialog();
    void openErrorAlert();
    void openMoveSheet();
    void openExportSheet();

    VaultBrowserPresenter &m_presenter;
    QPointer<VaultBrowserPresenter> m_alive;
    VaultExportPresenter::Services m_exportServices;
    ImportPicker m_importPicker;
    QPointer<QWidget> m_importFrom; // the control that asked for the importer last
    bool m_hasLeadingHeader = false;

    QWidget *m_leadingDivider = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_searchBox = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_searchButton = nullptr;
    QPushButton *m_select = nullptr;
    QToolButton *m_add = nullptr;
    QWidget *m_progressPanel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_notice = nullptr;
    QStackedWidget *m_content = nullptr;
    QListWidget *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyMessage = nullptr;
    QPushButton *m_emptyImport = nullptr;
    QWidget *m_selectionBar = nullptr;
    QBoxLayout *m_selectionLayout = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_actions = nullptr;
    QPushButton *m_selectAll = nullptr;
    QLabel *m_selectedCount = nullptr;
    QList<QToolButton *> m_actionButtons;

    QPointer<QDialog> m_namePrompt;
    QPointer<QDialog> m_deleteDialog;
    QPointer<QDialog> m_errorAlert;
    QPointer<QDialog> m_moveSheet;
    QPointer<QDialog> m_exportSheet;
    QList<QUuid> m_shownRows;
};

} // namespace wm
