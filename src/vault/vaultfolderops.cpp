// Folder operations: create, rename, move and delete. Each builds the whole new entry list and
// writes it in one atomic step; a delete removes object files only after that write.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "vault/vaultdisk.h"
#include "vault/vaultstore.h"

namespace wm {

namespace {

// An empty result for perform when the work returns nothing.
struct Done {};

// What an operation changed, for the validation of the index it writes: only these entries
// when the entries it started from were validated, else all.
std::optional<QList<qsizetype>> changedIf(bool checked, QList<qsizetype> changed)
{
    return checked ? std::optional(std::move(changed)) : std::nullopt;
}

VaultEntry createFolderWork(const QList<VaultEntry> &snapshot, const QString &name,
                            std::optional<QUuid> parent, const QString &directory, bool checked)
{
    // The new entry is appended last, so its position is snapshot.size(). That single position is
    // what validateChanges rechecks when the snapshot was checked.
    VaultStore::requireFolder(parent, snapshot);
    const VaultEntry entry{QUuid::createUuid(),
                           parent,
                           VaultStore::uniqueName(name, parent, snapshot),
                           VaultKind::Folder,
                           uti::folder,
                           0,
                           QDateTime::currentDateTimeUtc()};
    VaultStore::writeIndex(snapshot + QList<VaultEntry>{entry}, directory,
                           changedIf(checked, {snapshot.size()}));
    return entry;
}

void renameWork(const QList<VaultEntry> &snapshot, const QUuid &id, const QString &name,
                const QString &directory, bool checked)
{
    const auto found = std::find_if(snapshot.cbegin(), snapshot.cend(),
                                    [&](const VaultEntry &entry) { return entry.id == id; });
    if (found == snapshot.cend())
        throw AppError::invalid("此收藏已不存在。");
    // The name is made safe before its key is taken, so the clash test compares the name that will
    // be stored.
    const QString safe = VaultDisk::safeName(name);
    const QString key = VaultStore::nameKey(safe);
    // The list to change is copied in the same walk that looks for a sibling of that name.
    QList<VaultEntry> entries;
    entries.reserve(snapshot.size());
    for (const VaultEntry &other : snapshot) {
        // The entry itself is skipped, so renaming to a name with the same key as its current one
        // is accepted.
        if (other.id != id && other.parentID == found->parentID &&
            VaultStore::nameKey(other.name) == key)
            throw AppError::invalid("此文件夹中已有同名项目。");
        entries.append(other);
    }
    // The position is the same in the copy, because entries were appended in snapshot order.
    const qsizetype at = found - snapshot.cbegin();
    entries[at].name = safe;
    VaultStore::writeIndex(entries, directory, changedIf(checked, {at}));
}

// The list is taken by value and edited in place, because only the moved entries change.
void moveWork(QList<VaultEntry> entries, const QSet<QUuid> &ids, std::optional<QUuid> target,
              const QString &directory, bool checked)
{
    VaultStore::requireFolder(target, entries);
    // Only the entries that topLevelEntries returns get a new parent and name; the other selected
    // ids keep theirs.
    const QList<VaultEntry> moved = VaultStore::topLevelEntries(ids, entries);
    QSet<QUuid> movedIDs;
    for (const VaultEntry &entry : moved)
        movedIDs.insert(entry.id);
    // The target may be neither a moved folder nor inside one, or the move would make a cycle.
    if (target && VaultStore::subtree(movedIDs, entries).contains(*target))
        throw AppError::invalid("不能把文件夹移入自身或子文件夹。");
    VaultStore::UsedNames used;
    // Names already used in the target exclude the moved entries, so an entry moved within its own
    // folder is not blocked by its old name.
    for (const VaultEntry &entry : entries)
        if (entry.parentID == target && !movedIDs.contains(entry.id))
            used.insert(VaultStore::nameKey(entry.name));
    const QHash<QUuid, qsizetype> positions = VaultStore::positionsByID(entries);
    QList<qsizetype> changed;
    for (const VaultEntry &entry : moved) {
        changed.append(positions.value(entry.id));
        VaultEntry &movedEntry = entries[changed.last()];
        movedEntry.name = VaultStore::uniqueName(entry.name, used);
        movedEntry.parentID = target;
    }
    VaultStore::writeIndex(entries, directory, changedIf(checked, changed));
}

void deleteWork(const QList<VaultEntry> &snapshot, const QSet<QUuid> &ids, const QString &directory,
                bool checked)
{
    // The result is discarded; the call is made only for its own checks of the ids.
    VaultStore::topLevelEntries(ids, snapshot);
    // The subtree holds the selected entries and every entry below a deleted folder.
    const QSet<QUuid> doomed = VaultStore::subtree(ids, snapshot);
    QList<VaultEntry> remaining;
    for (const VaultEntry &entry : snapshot)
        if (!doomed.contains(entry.id))
            remaining.append(entry);
    // No changed positions are passed because removal alone creates no new clash. Object files are
    // removed only after this write succeeds, so a failed write leaves every listed entry's file
    // in place; folders have no object file.
    VaultStore::writeIndex(remaining, directory, changedIf(checked, {}));
    for (const VaultEntry &entry : snapshot)
        if (doomed.contains(entry.id) && !entry.isFolder())
            VaultDisk::removeItemIgnoringErrors(VaultStore::objectPath(directory, entry.id));
}

} // namespace

QCoro::Task<VaultEntry> VaultStore::createFolder(QString name, std::optional<QUuid> parent)
{
    // The work lambda captures copies of the entries, directory and checked flag, never the
    // members themselves, so it runs on values fixed when the call began.
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    const bool checked = m_entriesChecked;
    auto task = perform<VaultEntry>(tr8("正在创建文件夹…"), [snapshot, name, parent, directory,
                                                             checked](const ProgressCallback &) {
        return createFolderWork(snapshot, name, parent, directory, checked);
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> VaultStore::rename(QUuid id, QString name)
{
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    const bool checked = m_entriesChecked;
    auto task = perform<Done>(tr8("正在重命名…"),
                              [snapshot, id, name, directory, checked](const ProgressCallback &) {
                                  renameWork(snapshot, id, name, directory, checked);
                                  return Done{};
                              });
    co_await std::move(task);
}

QCoro::Task<void> VaultStore::move(QSet<QUuid> ids, std::optional<QUuid> target)
{
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    const bool checked = m_entriesChecked;
    auto task = perform<Done>(tr8("正在移动收藏…"), [snapshot, ids, target, directory,
                                                     checked](const ProgressCallback &) {
        moveWork(snapshot, ids, target, directory, checked);
        return Done{};
    });
    co_await std::move(task);
}

QCoro::Task<void> VaultStore::deleteEntries(QSet<QUuid> ids)
{
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    const bool checked = m_entriesChecked;
    auto task = perform<Done>(tr8("正在删除本机收藏…"),
                              [snapshot, ids, directory, checked](const ProgressCallback &) {
                                  deleteWork(snapshot, ids, directory, checked);
                                  return Done{};
                              });
    co_await std::move(task);
}

} // namespace wm
