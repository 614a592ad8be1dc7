#pragma once

#include "core/clipboardpayload.h"
#include "platform/appfolders.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace wm {

// The phone's own short history of the clips it shared: one "<UUID>.json" file per clip in the
// "History" folder of a base folder. Every operation works on the files directly, synchronously.
class HistoryStore {
public:
    HistoryStore() = delete;

    static constexpr int maximumFileCount = 30;
    static constexpr qint64 maximumTotalBytes = 25'165'824; // 24 MiB of file sizes

    static QString directory(const QString &baseFolder);

    // Newest createdAt first. Only the kept files are read (see keptFiles); a file that cannot
    // be read or decoded is left out. Never fails.
    static QList<ClipboardPayload>
    load(const QString &baseFolder = platform::appSupportDirectory());

    // Validates the payload (its error is thrown), writes its file atomically, then removes
    // every entry of the folder that is not among the kept files. Folder and write errors are
    // thrown as AppError::unavailable.
    static void save(const ClipboardPayload &payload,
                     const QString &baseFolder = platform::appSupportDirectory());

    // Removes the clips' files; a missing file is no failure. Every id is tried; the first other
    // failure is thrown at the end (AppError::unavailable "无法删除文件“{{0}}”（{{1}}）。").
    static void deleteIDs(const QSet<QUuid> &ids,
                          const QString &baseFolder = platform::appSupportDirectory());

    // The ".json" files that fit the limits, newest modification first: walking from the
    // newest, a file is skipped once 30 are kept or when it would pass 24 MiB; an older, smaller
    // file may still join. Paths; empty when the folder cannot be listed.
    static QStringList keptFiles(const QString &baseFolder);
};

} // namespace wm
