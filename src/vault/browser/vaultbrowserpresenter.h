#pragma once

#include "vault/vaultentry.h"
#include "vault/vaultstore.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

// The entries to move; a fresh id per request opens the move sheet anew.
struct VaultMoveSelection {
    QUuid id;
    QSet<QUuid> ids;
};

// A prepared export file; a fresh id per request opens the export sheet anew.
struct VaultExportSelection {
    QUuid id;
    QString path;
};

// The vault browser of the "收藏" section without its widgets: one folder of the vault at a
// time, searched, selected and changed through the store. All state of the page lives here;
// every lasting change goes to the store, whose published entries the page shows.
class VaultBrowserPresenter : public QObject {
    Q_OBJECT
public:
    // The elements of the header row, from the leading edge.
    enum class HeaderElement {
        LeadingHeader,
        Divider,
        BackButton,
        Title,
        ItemCount,
        SearchField,
        Spacer,
        SearchButton,
        SelectButton,
        AddMenu,
    };
    // One item of the add menu or of a row's context menu.
    struct MenuItem {
        QString title; // resolved
        QString symbol;
        bool destructive = false;
        bool dividerBefore = false;
    };
    struct EmptyState {
        QString symbol;
        QString title;   // resolved
        QString message; // resolved
        bool showsImport = false;
    };

    explicit VaultBrowserPresenter(VaultStore &store, QObject *parent = nullptr);

    VaultStore &store() const { return m_store; }

    // View state.
    const QList<QUuid> &path() const { return m_path; }
    const QString &query() const { return m_query; }
    bool selecting() const { return m_selecting; }
    const QSet<QUuid> &selected() const { return m_selected; }
    bool importing() const { return m_importing; }
    bool naming() const { return m_naming; }
    const std::optional<VaultEntry> &renaming() const { return m_renaming; }
    const QString &name() const { return m_name; }
    const QSet<QUuid> &deleting() const { return m_deleting; }
    const std::optional<VaultMoveSelection> &moving() const { return m_moving; }
    const std::optional<VaultExportSelection> &exported() const { return m_exported; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool visibleOnScreen() const { return m_visibleOnScreen; }
    bool searchVisible() const { return m_searchVisible; }
    bool searchFocused() const { return m_searchFocused; }
    const std::optional<QString> &retainedExport() const { return m_retainedExport; }

    // Derived values.
    std::optional<QUuid> openFolder() const;
    bool insideFolder() const { return !m_path.isEmpty(); }
    QString title() const;
    const QList<VaultEntry> &visibleEntries() const { return m_visible; }
    QSet<QUuid> visibleIDs() const;
    // Direct children of a folder, whatever the query.
    qsizetype childCount(const QUuid &folder) const;
    // "{{0}} 个项目" for a folder, the file size for anything else.
    QString subtitle(const VaultEntry &entry) const;
    static QString symbolName(const VaultEntry &entry) { return entry.symbolName(); }

    QList<HeaderElement> headerElements(bool hasLeadingHeader) const;
    QString itemCountText() const; // "{{0}} 项" of the visible entries
    bool showsSearchField() const { return m_searchVisible || !m_query.isEmpty(); }
    bool canGoBack() const { return insideFolder() && !m_store.isBusy(); }
    QString selectTitle() const; // "选择" or "完成"
    bool canToggleSelecting() const;
    QList<MenuItem> addMenu() const;
    static QList<MenuItem> entryMenu();
    EmptyState emptyState() const;

    // Selection bar.
    bool allVisibleSelected() const;
    QString selectAllTitle() const; // "全选" or "取消全选"
    bool canSelectAll() const { return !m_visible.isEmpty(); }
    QString selectedCountText() const;
    bool selectionActionsEnabled() const { return !m_selected.isEmpty(); }

    // Prompts, dialogs and the alert.
    QString namePromptTitle() const; // "新建文件夹" or "重命名"
    bool canSaveName() const;
    QString deleteTitle() const; // "删除 {{0}} 项收藏？"
    bool canConfirmDelete() const { return !m_store.isBusy(); }
    bool errorAlertShown() const;
    QString errorAlertText() const;

    // Navigation, search and selection.
    void activate(const VaultEntry &entry);
    void goBack();
    void openSearch();
    void closeSearch();
    void setQuery(const QString &query);
    void setSearchFocused(bool focused);
    void toggleSelecting();
    void toggleSelectAll();

    // Openers of prompts, dialogs and sheets.
    void newFolder();
    void startImport();
    void setImporting(bool importing);
    void startRename(const VaultEntry &entry);
    void setName(const QString &name);
    void closeNamePrompt();
    void moveEntry(const VaultEntry &entry);
    void moveSelection();
    void askDelete(const VaultEntry &entry);
    void askDeleteSelection();
    void cancelDelete();
    void closeMoveSheet();

    // Operations through the busy guard.
    void importPicked(const QList<QUrl> &urls);
    void importFailed(const QString &description);
    void saveName();
    void confirmDelete();
    void move(const VaultMoveSelection &selection, std::optional<QUuid> destination);
    void exportEntry(const VaultEntry &entry);
    void exportOpenFolder();
    void exportSelection();
    void exportIDs(const QSet<QUuid> &ids);
    void dismissExport();
    void dismissError();

    // The page went on or off screen.
    void appeared();
    void disappeared();

    // Refuses with the busy sentence, or runs the operation; its failure goes to the store's
    // error.
    void runOperation(std::function<QCoro::Task<void>()> operation);

Q_SIGNALS:
    void changed();

private:
    void entriesChanged();
    void reconcileWithEntries();
    // The open folder's children in display order (after a change of the index or the path),
    // then the visible ones among them (after a change of the query as well).
    void refreshOpenFolder();
    void refreshVisible();
    void pruneSelection();

    VaultStore &m_store;
    VaultStore::ChildrenIndex m_children; // of the store's current entries
    QList<VaultEntry> m_openChildren;
    QList<VaultEntry> m_visible;

    QList<QUuid> m_path;
    QString m_query;
    bool m_selecting = false;
    QSet<QUuid> m_selected;
    bool m_importing = false;
    bool m_naming = false;
    std::optional<VaultEntry> m_renaming;
    QString m_name;
    QSet<QUuid> m_deleting;
    std::optional<VaultMoveSelection> m_moving;
    std::optional<VaultExportSelection> m_exported;
    std::optional<QString> m_notice;
    bool m_visibleOnScreen = false;
    bool m_searchVisible = false;
    bool m_searchFocused = false;
    std::optional<QString> m_retainedExport;
};

} // namespace wm
