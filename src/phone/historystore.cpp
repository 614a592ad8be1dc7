/*
 * Keeps a bounded history of clip payloads as JSON files in the History folder. keptFiles()
 * decides which files fit the count and byte limits, and load() reads only those. save() writes a
 * new file and then deletes everything else in the folder, so the limits are enforced on each
 * save. deleteIDs() removes chosen clips directly by their file names.
 */
#include "phone/historystore.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "phone/phonefiles.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace wm {

QString HistoryStore::directory(const QString &baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("History"));
}

QStringList HistoryStore::keptFiles(const QString &baseFolder)
{
    const auto entries = phonefiles::list(directory(baseFolder));
    if (!entries)
        return {};
    QList<phonefiles::Entry> candidates;
    for (const phonefiles::Entry &entry : *entries) {
        if (QFileInfo(entry.name).suffix() == u"json")
            candidates.append(entry);
    }
    // Newest first; a missing date counts as the distant past.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const phonefiles::Entry &a, const phonefiles::Entry &b) {
                         const qint64 left = a.modified ? a.modified->toMSecsSinceEpoch()
                                                        : std::numeric_limits<qint64>::min();
                         const qint64 right = b.modified ? b.modified->toMSecsSinceEpoch()
                                                         : std::numeric_limits<qint64>::min();
                         return left > right;
                     });
    QStringList kept;
    qint64 total = 0;
    // Greedy and newest first: with files of 20, 10 and 3 MiB, 20 is kept, 10 is skipped (30 >
    // 24), and 3 is kept for a total of 23 MiB. Once 30 files are kept, every later one is
    // skipped.
    for (const phonefiles::Entry &entry : candidates) {
        if (kept.size() >= maximumFileCount || total + entry.size > maximumTotalBytes)
            continue;
        kept.append(entry.path);
        total += entry.size;
    }
    return kept;
}

QList<ClipboardPayload> HistoryStore::load(const QString &baseFolder)
{
    QList<ClipboardPayload> payloads;
    for (const QString &path : keptFiles(baseFolder)) {
        // The whole-history byte limit serves as the bound, since the kept files together never
        // exceed it.
        const fileio::BoundedRead read = fileio::readBounded(path, maximumTotalBytes);
        if (!read.ok())
            continue;
        try {
            payloads.append(ClipboardPayload::fromJsonBytes(*read.data));
        } catch (const std::exception &) {
            // A damaged file is simply not part of the history.
        }
    }
    // keptFiles orders by modification time, so the payloads are sorted again by their own
    // createdAt.
    std::stable_sort(payloads.begin(), payloads.end(),
                     [](const ClipboardPayload &a, const ClipboardPayload &b) {
                         return a.createdAt > b.createdAt;
                     });
    return payloads;
}

void HistoryStore::save(const ClipboardPayload &payload, const QString &baseFolder)
{
    payload.validate();
    const QString folder = directory(baseFolder);
    phonefiles::makeFolderOrThrow(folder);
    fileio::writeAtomically(QDir(folder).filePath(phonefiles::clipFileName(payload.id, "json")),
                            payload.toJsonBytes());

    // Pruning runs after the write so that the new file takes part in the limits. Every entry not
    // kept is removed, including files without the .json suffix.
    const QStringList kept = keptFiles(baseFolder);
    const auto entries = phonefiles::list(folder);
    if (!entries)
        return;
    for (const phonefiles::Entry &entry : *entries) {
        if (!kept.contains(entry.path))
            phonefiles::removeEntry(entry); // a file that will not go stays until the next save
    }
}

void HistoryStore::deleteIDs(const QSet<QUuid> &ids, const QString &baseFolder)
{
    const QDir folder(directory(baseFolder));
    std::optional<AppError> firstFailure;
    for (const QUuid &id : ids) {
        const QString path = folder.filePath(phonefiles::clipFileName(id, "json"));
        // unlink is called directly so that errno can tell a missing file (ENOENT, ignored) apart
        // from a real failure.
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            continue;
        // errno is saved at once, before any other call can change it. Only the first real failure
        // becomes the error; later failures are passed over, but every id is still attempted.
        const int reason = errno;
        if (reason == ENOENT || firstFailure)
            continue;
        firstFailure = AppError::unavailable(
            LocalizedText(QStringLiteral("无法删除文件“{{0}}”（{{1}}）。"),
                            {QFileInfo(path).fileName(), systemErrorText(reason)}));
    }
    if (firstFailure)
        throw *firstFailure;
}

} // namespace wm
