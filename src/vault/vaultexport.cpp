// Export copies: one item as a plain copy, several items or a folder as a stored ZIP archive,
// each in a UUID-named folder under "Exports" that is removed as a whole.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "vault/vaultarchive.h"
#include "vault/vaultdisk.h"
#include "vault/vaultfilesnapshot.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QFileInfo>

namespace wm {

VaultFileNode VaultStore::objectNode(const VaultEntry &entry, const QString &directory)
{
    // Scans the entry's object file by its id-derived path.
    const QList<VaultFileNode> nodes =
        VaultFileNode::scan(QUrl::fromLocalFile(objectPath(directory, entry.id)));
    // Needs exactly one regular node whose size still equals the recorded byteCount; anything else
    // means the stored object no longer matches the index.
    if (nodes.size() != 1 || nodes.first().isDirectory || nodes.first().bytes != entry.byteCount)
        throw AppError::invalid("收藏文件缺失或已改变，请重新导入。");
    return nodes.first();
}

void VaultStore::collectArchiveEntries(const VaultEntry &entry, const QStringList &components,
                                       QList<VaultArchiveEntry> &into, const QString &directory,
                                       const ChildrenIndex &children)
{
    // Checked before each append, so collection stops once maximumNodes records exist, before plan
    // counts them again.
    if (into.size() >= VaultLimits::maximumNodes)
        throw AppError::invalid("一次打包最多 20,000 个文件和文件夹。");
    if (!entry.isFolder()) {
        into.append(VaultArchiveEntry{components, objectNode(entry, directory)});
        return;
    }
    // A folder becomes a record without a source, which plan stores with a trailing "/". Recursing
    // depth-first puts each folder before its contents.
    into.append(VaultArchiveEntry{components, std::nullopt});
    QList<VaultEntry> inside = children.value(entry.id);
    sortForExport(inside);
    for (const VaultEntry &child : inside)
        collectArchiveEntries(child, components + QStringList{child.name}, into, directory,
                              children);
}

QString VaultStore::makeExportCopy(const QSet<QUuid> &ids, const QList<VaultEntry> &entries,
                                   const QString &directory, const ProgressCallback &progress)
{
    const QList<VaultEntry> selected = topLevelEntries(ids, entries);
    const QString folder =
        directory + QStringLiteral("/Exports/") + json::uuidText(QUuid::createUuid());
    VaultDisk::prepareDirectory(folder);
    try {
        // A single non-folder item is copied plainly, with no archive.
        if (selected.size() == 1 && !selected.first().isFolder()) {
            const VaultEntry &entry = selected.first();
            const VaultFileNode node = objectNode(entry, directory);
            VaultDisk::checkCapacity(node.bytes, folder);
            // The name becomes a path component of a file handed to other programs.
            const QString target = folder + QLatin1Char('/') + VaultDisk::safeName(entry.name);
            VaultFileSnapshot::copy(node, target, [&](qint64 copied) {
                // A zero-byte file reports 1.0 instead of dividing by zero.
                progress(node.bytes < 1 ? 1.0 : double(copied) / double(node.bytes));
            });
            progress(1.0);
            return target;
        }
        QList<VaultArchiveEntry> records;
        UsedNames used;
        const ChildrenIndex children = childrenByParent(entries);
        for (const VaultEntry &entry : selected)
            collectArchiveEntries(entry, {uniqueName(entry.name, used)}, records, directory,
                                  children);
        QString name;
        if (selected.size() > 1) {
            name = tr8("收藏项目.zip");
        } else {
            name = selected.first().name + QStringLiteral(".zip");
            // Example: a 252-byte folder name plus ".zip" makes 256 bytes, so the fixed name is
            // used instead.
            if (name.toUtf8().size() >= 256)
                name = tr8("收藏文件夹.zip");
        }
        const QString target = folder + QLatin1Char('/') + VaultDisk::safeName(name);
        VaultArchive::write(records, target, progress);
        return target;
    } catch (...) {
        // Any failure removes the whole export folder, including a partial copy or archive, then
        // rethrows.
        VaultDisk::removeItemIgnoringErrors(folder);
        throw;
    }
}

QCoro::Task<QString> VaultStore::exportCopy(QSet<QUuid> ids)
{
    // Copies of the entries and directory are captured, so the background work never reads the
    // store's members.
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    auto task = perform<QString>(tr8("正在准备导出副本…"),
                                 [snapshot, ids, directory](const ProgressCallback &progress) {
                                     return makeExportCopy(ids, snapshot, directory, progress);
                                 });
    co_return co_await std::move(task);
}

void VaultStore::removeExport(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QFileInfo folderInfo(folder);
    // Deletes only when the file's folder sits directly in <directory>/Exports and its name parses
    // as a UUID. Example: ".../Exports/<uuid>/a.zip" removes <uuid>. Any other path returns
    // silently.
    if (QDir::cleanPath(folderInfo.absolutePath()) !=
            QDir::cleanPath(
                QFileInfo(m_directory + QStringLiteral("/Exports")).absoluteFilePath()) ||
        !json::uuidFromText(folderInfo.fileName()))
        return;
    VaultDisk::removeItemIgnoringErrors(folder);
}

} // namespace wm
