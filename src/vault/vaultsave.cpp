// Saving into the vault: files and folders, one URL, a text, clipboard contents. Each save plans
// its entries, writes the new objects into its own staging folder and commits them together
// with the index in one step.
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "vault/vaultdisk.h"
#include "vault/vaultfilesnapshot.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace wm {

namespace {

// Each save gets a new UUID-named folder under "Staging", which removeStagingLeftovers recognizes,
// so a staging folder left behind by an interrupted save is removed when the vault next opens.
QString newStagingFolder(const QString &directory)
{
    return directory + QStringLiteral("/Staging/") + json::uuidText(QUuid::createUuid());
}

// A staged object is named by the entry's UUID text, the same name objectPath gives it under
// "Objects".
QString stagedObject(const QString &staging, const QUuid &id)
{
    return staging + QLatin1Char('/') + json::uuidText(id);
}

// The node is kept only for files; a planned folder has no contents to copy.
struct PlannedItem {
    VaultEntry entry;
    std::optional<VaultFileNode> node;
};

// Plans every entry before anything touches the disk, so the node, byte and capacity limits throw
// before a staging folder exists.
QList<VaultEntry> saveFilesWork(const QList<VaultEntry> &snapshot, bool checked,
                                const QList<VaultImport> &imports, std::optional<QUuid> into,
                                const QString &directory,
                                const VaultStore::ProgressCallback &progress)
{
    VaultStore::requireFolder(into, snapshot);
    // Taken name keys are gathered per parent folder from the snapshot, so planned names avoid
    // every existing entry in the same folder; the set is passed by reference to uniqueName for
    // each planned name.
    QHash<QUuid, VaultStore::UsedNames> used; // null QUuid: the top level
    for (const VaultEntry &entry : snapshot)
        used[entry.parentID.value_or(QUuid())].insert(VaultStore::nameKey(entry.name));

    QList<PlannedItem> plan;
    QList<VaultEntry> result;
    qint64 plannedBytes = 0;
    qsizetype plannedNodes = 0;
    for (const VaultImport &import : imports) {
        const QList<VaultFileNode> nodes = VaultFileNode::scan(import.url);
        // The node count adds up across all imports, so the limit covers the whole save: two
        // imports of 12,000 nodes each fail on the second.
        plannedNodes += nodes.size();
        if (plannedNodes > VaultLimits::maximumNodes)
            throw AppError::invalid("每次最多导入 20,000 个文件和文件夹。");
        QHash<QStringList, QUuid> folders;
        for (const VaultFileNode &node : nodes) {
            // Bytes add up across every node of every import; the throw can come partway through
            // planning, while nothing has been written yet.
            plannedBytes += node.bytes;
            if (plannedBytes > VaultLimits::maximumBytes)
                throw AppError::invalid("所选内容合计超过 1 GB。");
            // Empty components mark the chosen item itself, placed in `into`. Any other node looks
            // up its folder's id by its components without the last one: components [A, b.txt]
            // look up [A], found only if A's node was planned earlier; otherwise value() gives a
            // null QUuid.
            const bool chosen = node.components.isEmpty();
            const std::optional<QUuid> parent =
                chosen ? into
                       : std::optional<QUuid>(
                             folders.value(node.components.mid(0, node.components.size() - 1)));
            // The chosen item takes the caller's suggested name or the URL's file name; nested
            // nodes keep their own last component.
            const QString proposed =
                chosen
                    ? import.suggestedName.value_or(QFileInfo(import.url.toLocalFile()).fileName())
                    : node.components.last();
            const QString name = VaultStore::uniqueName(proposed, used[parent.value_or(QUuid())]);
            QString type;
            // Folders get the folder type, the chosen item may take the caller's type identifier,
            // and every other file gets a type from its source file name.
            if (node.isDirectory)
                type = uti::folder;
            else if (chosen && import.typeIdentifier)
                type = *import.typeIdentifier;
            else
                type = uti::identifierForFileName(QFileInfo(node.source).fileName());
            const VaultKind kind = node.isDirectory ? VaultKind::Folder : VaultStore::kind(type);
            VaultEntry entry{QUuid::createUuid(),
                             parent,
                             name,
                             kind,
                             type,
                             node.bytes,
                             QDateTime::currentDateTimeUtc()};
            // A folder's id is recorded so that the nodes inside it can find their parent.
            plan.append(PlannedItem{entry, node.isDirectory ? std::nullopt : std::optional(node)});
            if (node.isDirectory)
                folders.insert(node.components, entry.id);
            // Only the chosen item of each import is returned, one entry per import whose scan
            // includes its root.
            if (chosen)
                result.append(entry);
        }
    }
    VaultDisk::checkCapacity(plannedBytes, directory);
    VaultStore::prepareLayout(directory);
    const QString staging = newStagingFolder(directory);
    VaultDisk::prepareDirectory(staging);

    QList<VaultEntry> adding;
    // Any failure, including a cancellation during a copy, removes the staging folder and
    // rethrows. commitIndex comes last, so the index changes only after every object is staged.
    try {
        qint64 copied = 0;
        for (qsizetype i = 0; i < plan.size(); ++i) {
            const PlannedItem &item = plan.at(i);
            if (item.node) {
                VaultFileSnapshot::copy(
                    *item.node, stagedObject(staging, item.entry.id), [&](qint64 bytes) {
                        if (plannedBytes > 0)
                            progress(double(copied + bytes) / double(plannedBytes));
                    });
                copied += item.node->bytes;
            }
            // After each item, progress goes by bytes, or by item count when the plan has no
            // bytes: three empty folders give 1/3, 2/3, 1.
            progress(plannedBytes > 0 ? double(copied) / double(plannedBytes)
                                      : double(i + 1) / double(plan.size()));
            adding.append(item.entry);
        }
        // With `checked`, commitIndex validates only what `adding` brings, not the whole snapshot
        // again.
        VaultStore::commitIndex(adding, snapshot, staging, directory, checked);
    } catch (...) {
        VaultDisk::removeItemIgnoringErrors(staging);
        throw;
    }
    // After a successful commit, whatever remains in the staging folder is removed too.
    VaultDisk::removeItemIgnoringErrors(staging);
    return result;
}

bool isLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

VaultEntry saveTextWork(const QList<VaultEntry> &snapshot, bool checked, const QByteArray &utf8,
                        const QString &text, const QString &fileName, std::optional<QUuid> into,
                        const QString &directory, const VaultStore::ProgressCallback &progress)
{
    VaultStore::requireFolder(into, snapshot);
    const bool link = isLink(text);
    // The name goes through safeName first, then gets ".txt" when it has no extension; uniqueName
    // then keeps it apart from the names in `into`.
    QString name = VaultDisk::safeName(fileName);
    if (fileio::extensionDot(name) < 0)
        name += QStringLiteral(".txt");
    const QUuid id = QUuid::createUuid();
    const VaultEntry entry{id,
                           into,
                           VaultStore::uniqueName(name, into, snapshot),
                           link ? VaultKind::Link : VaultKind::Text,
                           link ? uti::url : uti::plainText,
                           utf8.size(),
                           QDateTime::currentDateTimeUtc()};
    // The capacity check and staging come only after the entry is fully planned.
    VaultDisk::checkCapacity(entry.byteCount, directory);
    VaultStore::prepareLayout(directory);
    const QString staging = newStagingFolder(directory);
    VaultDisk::prepareDirectory(staging);
    try {
        VaultFileHandle file = VaultFileSnapshot::createDestination(stagedObject(staging, id));
        // Writes in copyBlockBytes blocks with a cancellation check before each one, so a large
        // text can stop between blocks.
        for (qint64 offset = 0; offset < utf8.size(); offset += VaultLimits::copyBlockBytes) {
            VaultCancellation::check();
            file.writeAll(utf8.constData() + offset,
                          std::min<qint64>(VaultLimits::copyBlockBytes, utf8.size() - offset));
        }
        // The object is synchronized and closed before the index that lists it is committed.
        file.synchronize();
        file.close();
        VaultStore::commitIndex({entry}, snapshot, staging, directory, checked);
        // Progress is set only once, after the commit.
        progress(1.0);
    } catch (...) {
        VaultDisk::removeItemIgnoringErrors(staging);
        throw;
    }
    VaultDisk::removeItemIgnoringErrors(staging);
    return entry;
}

QList<VaultEntry> saveClipboardWork(const QList<VaultEntry> &snapshot, bool checked,
                                    const ClipboardPayload &payload, std::optional<QUuid> into,
                                    const QString &directory,
                                    const VaultStore::ProgressCallback &progress)
{
    VaultStore::requireFolder(into, snapshot);
    // Capacity is checked against the sum of all item sizes before any item is written.
    qint64 total = 0;
    for (const ClipboardItem &item : payload.items)
        total += item.data.size();
    VaultDisk::checkCapacity(total, directory);
    VaultStore::prepareLayout(directory);
    const QString staging = newStagingFolder(directory);
    VaultDisk::prepareDirectory(staging);
    QList<VaultEntry> made;
    try {
        for (const ClipboardItem &item : payload.items) {
            QString proposed = item.name;
            const bool textual =
                item.kind == ClipboardKind::Text || item.kind == ClipboardKind::Link;
            // Text and link items get ".txt" when their name has no extension; images and files
            // keep their names as given.
            if (textual && fileio::extensionDot(proposed) < 0)
                proposed += QStringLiteral(".txt");
            VaultKind kind = VaultKind::File;
            switch (item.kind) {
            case ClipboardKind::Text:
                kind = VaultKind::Text;
                break;
            case ClipboardKind::Link:
                kind = VaultKind::Link;
                break;
            case ClipboardKind::Image:
                kind = VaultKind::Image;
                break;
            case ClipboardKind::File:
                // A file's kind comes from its type identifier; every other clipboard kind maps
                // directly.
                kind = VaultStore::kind(item.typeIdentifier);
                break;
            }
            const QUuid id = QUuid::createUuid();
            const VaultEntry entry{id,
                                   into,
                                   VaultStore::uniqueName(proposed, into, snapshot + made),
                                   kind,
                                   item.typeIdentifier,
                                   item.data.size(),
                                   QDateTime::currentDateTimeUtc()};
            VaultFileHandle file = VaultFileSnapshot::createDestination(stagedObject(staging, id));
            // Each item is written whole, with no cancellation check inside it.
            file.writeAll(item.data);
            file.synchronize();
            file.close();
            made.append(entry);
            // Progress goes by item count, not bytes.
            progress(double(made.size()) / double(payload.items.size()));
        }
        VaultStore::commitIndex(made, snapshot, staging, directory, checked);
    } catch (...) {
        VaultDisk::removeItemIgnoringErrors(staging);
        throw;
    }
    VaultDisk::removeItemIgnoringErrors(staging);
    return made;
}

} // namespace

QCoro::Task<QList<VaultEntry>> VaultStore::save(QList<VaultImport> imports,
                                                std::optional<QUuid> into)
{
    // Refused on the main thread before any operation begins: an empty list, or more than
    // maximumItems imports.
    if (imports.isEmpty() || imports.size() > VaultLimits::maximumItems)
        throw AppError::invalid("每次请选择 1–20 项内容。");
    // The worker gets copies of the entries and the folder path and never touches the store's
    // members; m_entriesChecked tells it whether only the new entries need validating.
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    auto task = perform<QList<VaultEntry>>(
        tr8("正在保存到收藏…"), [snapshot, checked = m_entriesChecked, imports, into,
                                 directory](const ProgressCallback &progress) {
            return saveFilesWork(snapshot, checked, imports, into, directory, progress);
        });
    co_return co_await std::move(task);
}

QCoro::Task<VaultEntry> VaultStore::save(QUrl url, std::optional<QString> suggestedName,
                                         std::optional<QString> typeIdentifier,
                                         std::optional<QUuid> into)
{
    // Wraps the one URL as a single import; first() is that import's chosen entry.
    auto task = save(QList<VaultImport>{VaultImport{url, suggestedName, typeIdentifier}}, into);
    const QList<VaultEntry> saved = co_await std::move(task);
    co_return saved.first();
}

QCoro::Task<VaultEntry> VaultStore::save(QUrl url, std::optional<QUuid> into)
{
    auto task = save(url, std::nullopt, std::nullopt, into);
    co_return co_await std::move(task);
}

QCoro::Task<VaultEntry> VaultStore::saveText(QString text, QString name, std::optional<QUuid> into)
{
    const QByteArray utf8 = text.toUtf8();
    // Empty or oversized text is refused before the operation begins, so the worker never writes
    // an empty object.
    if (utf8.isEmpty() || utf8.size() > VaultLimits::maximumBytes)
        throw AppError::invalid("文字不能为空或超过 1 GB。");
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    auto task = perform<VaultEntry>(
        tr8("正在保存文字…"), [snapshot, checked = m_entriesChecked, utf8, text, name, into,
                               directory](const ProgressCallback &progress) {
            return saveTextWork(snapshot, checked, utf8, text, name, into, directory, progress);
        });
    co_return co_await std::move(task);
}

QCoro::Task<QList<VaultEntry>> VaultStore::saveClipboard(ClipboardPayload payload,
                                                         std::optional<QUuid> into)
{
    // The payload is validated on the main thread before the snapshot is taken and the operation
    // begins.
    payload.validate();
    QList<VaultEntry> snapshot = m_entries;
    QString directory = m_directory;
    auto task = perform<QList<VaultEntry>>(
        tr8("正在收藏剪贴板内容…"), [snapshot, checked = m_entriesChecked, payload, into,
                                     directory](const ProgressCallback &progress) {
            return saveClipboardWork(snapshot, checked, payload, into, directory, progress);
        });
    co_return co_await std::move(task);
}

} // namespace wm
