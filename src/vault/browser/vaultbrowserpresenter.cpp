/*
 * Keeps the whole state of the vault browser page and derives everything the widgets read from it:
 * the header layout, titles, menus and enablement. The open folder's children come from an index
 * of the store's entries, are sorted, and are then filtered by the query into the visible list.
 * The selection is kept within that list. Every change emits changed. Mutating operations pass
 * through runOperation, which refuses while the store is busy and sends failures to the store's
 * error.
 */
#include "vault/browser/vaultbrowserpresenter.h"

#include "core/bytecountformat.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"

#include <QPointer>

namespace wm {

namespace {

// Fills the count into a localized pattern whose placeholder is {{0}}, for example "{{0}} 项" with
// 3.
QString counted(const char *key, qsizetype count)
{
    return LocalizedText(QString::fromUtf8(key), {QString::number(count)}).resolved();
}

// Runs one started operation to its end; its failure becomes the store's error.
QCoro::Task<void> runGuarded(QPointer<VaultStore> store,
                             std::function<QCoro::Task<void>()> operation)
{
    // The task is created inside the try, so a synchronous throw from operation() is caught just
    // like a failure after suspension.
    try {
        QCoro::Task<void> running = operation();
        co_await std::move(running);
    } catch (...) {
        // The store is held through a QPointer because it may be destroyed while the operation is
        // suspended.
        if (store)
            store->setError(errorDescription(std::current_exception()));
    }
}

} // namespace

VaultBrowserPresenter::VaultBrowserPresenter(VaultStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
    // The index has to be built before refreshOpenFolder, because that function reads m_children.
    m_children = VaultStore::childrenByParent(m_store.entries());
    refreshOpenFolder();
    // Changes to the entries rebuild the index and reconcile the path. The other store signals
    // only need a repaint, so they are forwarded straight to changed.
    connect(&m_store, &VaultStore::entriesChanged, this, &VaultBrowserPresenter::entriesChanged);
    for (auto signal : {&VaultStore::isBusyChanged, &VaultStore::progressChanged,
                        &VaultStore::statusChanged, &VaultStore::errorChanged})
        connect(&m_store, signal, this, &VaultBrowserPresenter::changed);
}

std::optional<QUuid> VaultBrowserPresenter::openFolder() const
{
    if (m_path.isEmpty())
        return std::nullopt;
    return m_path.last();
}

QString VaultBrowserPresenter::title() const
{
    // This is a linear scan of the entries. It falls back to the section name at the root, and
    // also when the open folder's id is no longer found among the entries.
    if (!m_path.isEmpty())
        for (const VaultEntry &entry : m_store.entries())
            if (entry.id == m_path.last())
                return entry.name;
    return tr8("收藏");
}

QSet<QUuid> VaultBrowserPresenter::visibleIDs() const
{
    QSet<QUuid> ids;
    ids.reserve(m_visible.size());
    for (const VaultEntry &entry : m_visible)
        ids.insert(entry.id);
    return ids;
}

qsizetype VaultBrowserPresenter::childCount(const QUuid &folder) const
{
    // A folder with no children has no key in the index, so the count is 0 rather than an error.
    const auto found = m_children.constFind(folder);
    return found == m_children.constEnd() ? 0 : found->size();
}

QString VaultBrowserPresenter::subtitle(const VaultEntry &entry) const
{
    if (entry.isFolder())
        return counted("{{0}} 个项目", childCount(entry.id));
    return formatFileByteCount(entry.byteCount);
}

QList<VaultBrowserPresenter::HeaderElement>
VaultBrowserPresenter::headerElements(bool hasLeadingHeader) const
{
    QList<HeaderElement> elements;
    // Example: at the root, with a leading header and no search, the result is LeadingHeader,
    // Spacer, SearchButton, SelectButton, AddMenu. Inside a folder, with no leading header and the
    // search shown, it is BackButton, Title, SearchField, Spacer, SelectButton, AddMenu.
    if (hasLeadingHeader) {
        elements << HeaderElement::LeadingHeader;
        if (insideFolder())
            elements << HeaderElement::Divider;
    }
    if (insideFolder())
        elements << HeaderElement::BackButton << HeaderElement::Title;
    else if (!hasLeadingHeader)
        elements << HeaderElement::ItemCount;
    if (showsSearchField())
        elements << HeaderElement::SearchField;
    elements << HeaderElement::Spacer;
    if (!showsSearchField())
        elements << HeaderElement::SearchButton;
    elements << HeaderElement::SelectButton << HeaderElement::AddMenu;
    return elements;
}

QString VaultBrowserPresenter::itemCountText() const
{
    return counted("{{0}} 项", m_visible.size());
}

QString VaultBrowserPresenter::selectTitle() const
{
    return m_selecting ? tr8("完成") : tr8("选择");
}

bool VaultBrowserPresenter::canToggleSelecting() const
{
    // Leaving selection mode is allowed even when nothing is visible, but entering it needs at
    // least one visible entry. Neither is allowed while the store is busy.
    return !m_store.isBusy() && (m_selecting || !m_visible.isEmpty());
}

QList<VaultBrowserPresenter::MenuItem> VaultBrowserPresenter::addMenu() const
{
    QList<MenuItem> items{{tr8("新建文件夹"), QStringLiteral("folder.badge.plus")},
                          {tr8("导入文件或文件夹"), QStringLiteral("square.and.arrow.down")}};
    if (insideFolder())
        items.append({tr8("分享此文件夹"), QStringLiteral("square.and.arrow.up"), false, true});
    return items;
}

QList<VaultBrowserPresenter::MenuItem> VaultBrowserPresenter::entryMenu()
{
    return {{tr8("分享或保存"), QStringLiteral("square.and.arrow.up")},
            {tr8("重命名"), QStringLiteral("pencil")},
            {tr8("移动到文件夹"), QStringLiteral("folder")},
            {tr8("删除"), QStringLiteral("trash"), true}};
}

VaultBrowserPresenter::EmptyState VaultBrowserPresenter::emptyState() const
{
    // An empty query means the folder itself is empty, so the import offer is shown. Otherwise the
    // search simply found nothing.
    if (m_query.isEmpty())
        return {QStringLiteral("folder.badge.plus"), tr8("留住常用内容"),
                tr8("粘贴、保存或导入文件，用文件夹整理。"), true};
    return {QStringLiteral("magnifyingglass"), tr8("没有找到项目"), tr8("试试其他名称。"), false};
}

bool VaultBrowserPresenter::allVisibleSelected() const
{
    // With nothing visible this returns true. selectAllTitle then shows the deselect wording, and
    // toggleSelectAll clears the selection.
    for (const VaultEntry &entry : m_visible)
        if (!m_selected.contains(entry.id))
            return false;
    return true;
}

QString VaultBrowserPresenter::selectAllTitle() const
{
    return allVisibleSelected() ? tr8("取消全选") : tr8("全选");
}

QString VaultBrowserPresenter::selectedCountText() const
{
    return counted("{{0}} 项", m_selected.size());
}

QString VaultBrowserPresenter::namePromptTitle() const
{
    return m_renaming ? tr8("重命名") : tr8("新建文件夹");
}

bool VaultBrowserPresenter::canSaveName() const
{
    return !m_store.isBusy() && !m_name.trimmed().isEmpty();
}

QString VaultBrowserPresenter::deleteTitle() const
{
    return counted("删除 {{0}} 项收藏？", m_deleting.size());
}

bool VaultBrowserPresenter::errorAlertShown() const
{
    // The alert is held back while the page is off screen and while an export sheet is open.
    return m_visibleOnScreen && m_store.error().has_value() && !m_exported;
}

QString VaultBrowserPresenter::errorAlertText() const
{
    return m_store.error().value_or(QString());
}

// ---- navigation, search, selection ----

void VaultBrowserPresenter::activate(const VaultEntry &entry)
{
    if (m_selecting) {
        // In selection mode a tap toggles membership. remove returns false when the id was absent,
        // and in that case the id is inserted.
        if (!m_selected.remove(entry.id))
            m_selected.insert(entry.id);
    } else if (entry.isFolder()) {
        m_path.append(entry.id);
        // Opening a folder clears the query and the notice, because both belonged to the folder
        // being left.
        m_query.clear();
        m_notice.reset();
        refreshOpenFolder();
    } else {
        exportIDs({entry.id});
        // Returns early without emitting changed. The export's completion emits it, or the store's
        // error signal does if the export is refused or fails.
        return;
    }
    Q_EMIT changed();
}

void VaultBrowserPresenter::goBack()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    // Selection mode is left because the selected ids belong to the folder being left.
    m_selecting = false;
    m_selected.clear();
    m_query.clear();
    refreshOpenFolder();
    Q_EMIT changed();
}

void VaultBrowserPresenter::openSearch()
{
    m_searchVisible = true;
    m_searchFocused = true;
    Q_EMIT changed();
}

void VaultBrowserPresenter::closeSearch()
{
    m_searchVisible = false;
    m_searchFocused = false;
    // setQuery emits changed itself only when the query actually changes. The emit below covers
    // the case where only the search visibility changed.
    setQuery(QString());
    Q_EMIT changed();
}

void VaultBrowserPresenter::setQuery(const QString &query)
{
    // An unchanged query returns early so that typing echoes do not refilter. On a real change the
    // visible list is refiltered first and the selection is then pruned to the matches.
    if (query == m_query)
        return;
    m_query = query;
    refreshVisible();
    pruneSelection();
    Q_EMIT changed();
}

void VaultBrowserPresenter::setSearchFocused(bool focused)
{
    // No changed is emitted here. The focus flag is only read back, so it needs no repaint.
    m_searchFocused = focused;
}

void VaultBrowserPresenter::toggleSelecting()
{
    m_selecting = !m_selecting;
    // The selection is cleared both on entering and on leaving selection mode.
    m_selected.clear();
    Q_EMIT changed();
}

void VaultBrowserPresenter::toggleSelectAll()
{
    if (allVisibleSelected())
        m_selected.clear();
    else
        m_selected = visibleIDs();
    Q_EMIT changed();
}

// ---- openers ----

void VaultBrowserPresenter::newFolder()
{
    // Clearing m_renaming makes saveName create a folder rather than rename one, and makes
    // namePromptTitle read as new folder.
    m_renaming.reset();
    m_name.clear();
    m_naming = true;
    Q_EMIT changed();
}

void VaultBrowserPresenter::startImport()
{
    setImporting(true);
}

void VaultBrowserPresenter::setImporting(bool importing)
{
    if (importing == m_importing)
        return;
    m_importing = importing;
    Q_EMIT changed();
}

void VaultBrowserPresenter::startRename(const VaultEntry &entry)
{
    m_renaming = entry;
    m_name = entry.name;
    m_naming = true;
    Q_EMIT changed();
}

void VaultBrowserPresenter::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void VaultBrowserPresenter::closeNamePrompt()
{
    m_naming = false;
    Q_EMIT changed();
}

void VaultBrowserPresenter::moveEntry(const VaultEntry &entry)
{
    // A fresh id on each request reopens the move sheet even when the same entries are asked for
    // twice in a row.
    m_moving = VaultMoveSelection{QUuid::createUuid(), {entry.id}};
    Q_EMIT changed();
}

void VaultBrowserPresenter::moveSelection()
{
    m_moving = VaultMoveSelection{QUuid::createUuid(), m_selected};
    Q_EMIT changed();
}

void VaultBrowserPresenter::askDelete(const VaultEntry &entry)
{
    // A non-empty m_deleting is what opens the confirmation. Both cancelDelete and confirmDelete
    // empty it.
    m_deleting = {entry.id};
    Q_EMIT changed();
}

void VaultBrowserPresenter::askDeleteSelection()
{
    m_deleting = m_selected;
    Q_EMIT changed();
}

void VaultBrowserPresenter::cancelDelete()
{
    m_deleting.clear();
    Q_EMIT changed();
}

void VaultBrowserPresenter::closeMoveSheet()
{
    m_moving.reset();
    Q_EMIT changed();
}

// ---- operations ----

void VaultBrowserPresenter::runOperation(std::function<QCoro::Task<void>()> operation)
{
    // A second operation is refused rather than queued, and the refusal surfaces as the store's
    // error.
    if (m_store.isBusy()) {
        m_store.setError(tr8("另一项收藏操作正在进行，请完成后再重试。"));
        return;
    }
    runGuarded(QPointer<VaultStore>(&m_store), std::move(operation));
}

void VaultBrowserPresenter::importPicked(const QList<QUrl> &urls)
{
    // The picker counts as closed before the save starts, whether or not the save succeeds.
    m_importing = false;
    QList<VaultImport> imports;
    for (const QUrl &url : urls)
        imports.append(VaultImport{url, std::nullopt, std::nullopt});
    const std::optional<QUuid> folder = openFolder();
    QPointer<VaultBrowserPresenter> self(this);
    VaultStore *store = &m_store;
    runOperation([self, store, imports, folder]() -> QCoro::Task<void> {
        // The values are passed as parameters of an immediately called coroutine lambda, so they
        // are copied into its coroutine frame. Lambda captures would die with the std::function
        // that produced the task.
        return [](QPointer<VaultBrowserPresenter> self, VaultStore *store,
                  QList<VaultImport> imports, std::optional<QUuid> folder) -> QCoro::Task<void> {
            QCoro::Task<QList<VaultEntry>> saving = store->save(std::move(imports), folder);
            const QList<VaultEntry> saved = co_await std::move(saving);
            // The presenter may have been destroyed while the save ran. Only a live presenter gets
            // the saved-count notice.
            if (!self)
                co_return;
            self->m_notice = counted("已保存 {{0}} 项", saved.size());
            Q_EMIT self->changed();
        }(self, store, imports, folder);
    });
    Q_EMIT changed();
}

void VaultBrowserPresenter::importFailed(const QString &description)
{
    m_importing = false;
    m_store.setError(description);
    Q_EMIT changed();
}

void VaultBrowserPresenter::saveName()
{
    // The prompt closes at once, and the state it needs is copied out first, because a later
    // newFolder or startRename call overwrites it.
    m_naming = false;
    const std::optional<VaultEntry> renaming = m_renaming;
    const QString name = m_name; // as typed: the store decides about spaces
    const std::optional<QUuid> folder = openFolder();
    VaultStore *store = &m_store;
    runOperation([store, renaming, name, folder]() -> QCoro::Task<void> {
        // A rename returns the store's task directly. A new folder is created inside the open
        // folder, or at the root when none is open, and the created entry is discarded.
        if (renaming)
            return store->rename(renaming->id, name);
        return [](VaultStore *store, QString name,
                  std::optional<QUuid> folder) -> QCoro::Task<void> {
            QCoro::Task<VaultEntry> creating = store->createFolder(std::move(name), folder);
            co_await std::move(creating);
        }(store, name, folder);
    });
    Q_EMIT changed();
}

void VaultBrowserPresenter::confirmDelete()
{
    // std::exchange takes the ids and closes the confirmation in one step, so the dialog is gone
    // before the delete runs.
    const QSet<QUuid> ids = std::exchange(m_deleting, {});
    QPointer<VaultBrowserPresenter> self(this);
    VaultStore *store = &m_store;
    runOperation([self, store, ids]() -> QCoro::Task<void> {
        return [](QPointer<VaultBrowserPresenter> self, VaultStore *store,
                  QSet<QUuid> ids) -> QCoro::Task<void> {
            QCoro::Task<void> deleting = store->deleteEntries(ids);
            co_await std::move(deleting);
            if (!self)
                co_return;
            // Only after a successful delete are the deleted ids dropped from the selection. When
            // the delete throws, the coroutine stops at the co_await and the selection is left
            // unchanged.
            self->m_selected.subtract(ids);
            Q_EMIT self->changed();
        }(self, store, ids);
    });
    Q_EMIT changed();
}

void VaultBrowserPresenter::move(const VaultMoveSelection &selection,
                                 std::optional<QUuid> destination)
{
    QPointer<VaultBrowserPresenter> self(this);
    VaultStore *store = &m_store;
    const QSet<QUuid> ids = selection.ids;
    // No changed is emitted here, and m_moving is left unchanged. The sheet is closed through
    // closeMoveSheet, and completion leaves selection mode and posts the moved notice.
    runOperation([self, store, ids, destination]() -> QCoro::Task<void> {
        return [](QPointer<VaultBrowserPresenter> self, VaultStore *store, QSet<QUuid> ids,
                  std::optional<QUuid> destination) -> QCoro::Task<void> {
            QCoro::Task<void> moving = store->move(std::move(ids), destination);
            co_await std::move(moving);
            if (!self)
                co_return;
            self->m_selecting = false;
            self->m_selected.clear();
            self->m_notice = tr8("已移动");
            Q_EMIT self->changed();
        }(self, store, ids, destination);
    });
}

void VaultBrowserPresenter::exportEntry(const VaultEntry &entry)
{
    exportIDs({entry.id});
}

void VaultBrowserPresenter::exportOpenFolder()
{
    if (const std::optional<QUuid> folder = openFolder())
        exportIDs({*folder});
}

void VaultBrowserPresenter::exportSelection()
{
    exportIDs(m_selected);
}

void VaultBrowserPresenter::exportIDs(const QSet<QUuid> &ids)
{
    QPointer<VaultBrowserPresenter> self(this);
    VaultStore *store = &m_store;
    runOperation([self, store, ids]() -> QCoro::Task<void> {
        return [](QPointer<VaultBrowserPresenter> self, VaultStore *store,
                  QSet<QUuid> ids) -> QCoro::Task<void> {
            QCoro::Task<QString> exporting = store->exportCopy(std::move(ids));
            const QString path = co_await std::move(exporting);
            if (!self)
                co_return;
            // Both fields take the path, and dismissExport resets both. m_exported also gets a
            // fresh id so that each export reopens the sheet.
            self->m_retainedExport = path;
            self->m_exported = VaultExportSelection{QUuid::createUuid(), path};
            Q_EMIT self->changed();
        }(self, store, ids);
    });
}

void VaultBrowserPresenter::dismissExport()
{
    m_retainedExport.reset();
    m_exported.reset();
    Q_EMIT changed();
}

void VaultBrowserPresenter::dismissError()
{
    m_store.setError(std::nullopt);
    Q_EMIT changed();
}

void VaultBrowserPresenter::appeared()
{
    m_visibleOnScreen = true;
    // Each appearance asks the store to reload. New entries then arrive through entriesChanged.
    m_store.reload();
    Q_EMIT changed();
}

void VaultBrowserPresenter::disappeared()
{
    m_visibleOnScreen = false;
    Q_EMIT changed();
}

// ---- following the store ----

void VaultBrowserPresenter::entriesChanged()
{
    m_children = VaultStore::childrenByParent(m_store.entries());
    reconcileWithEntries();
    Q_EMIT changed();
}

void VaultBrowserPresenter::reconcileWithEntries()
{
    QSet<QUuid> folders;
    for (const VaultEntry &entry : m_store.entries())
        if (entry.isFolder())
            folders.insert(entry.id);
    // The path is kept only up to its first folder that no longer exists. Example: with the path
    // [A, B, C] and B deleted, keep stops at 1 and the path becomes [A], dropping C even if C
    // still exists.
    qsizetype keep = 0;
    while (keep < m_path.size() && folders.contains(m_path[keep]))
        ++keep;
    m_path.resize(keep);
    refreshOpenFolder();
    pruneSelection();
}

void VaultBrowserPresenter::refreshOpenFolder()
{
    // At the root the index is looked up under the null QUuid. A missing key gives an empty list.
    m_openChildren = m_children.value(openFolder().value_or(QUuid()));
    VaultStore::sortForDisplay(m_openChildren);
    refreshVisible();
}

void VaultBrowserPresenter::refreshVisible()
{
    QList<VaultEntry> children = m_openChildren;
    // The filter is a case-insensitive substring match on the name, over the open folder's direct
    // children only.
    if (!m_query.isEmpty())
        children.removeIf([this](const VaultEntry &entry) {
            return !entry.name.contains(m_query, Qt::CaseInsensitive);
        });
    m_visible = std::move(children);
}

void VaultBrowserPresenter::pruneSelection()
{
    // The selection keeps only ids that are still visible, so hidden or deleted entries cannot be
    // acted on.
    m_selected.intersect(visibleIDs());
}

} // namespace wm

#include "moc_vaultbrowserpresenter.cpp"
