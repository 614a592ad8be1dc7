#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace wm {

// A private working copy of one file: "<root>/<UUID>/Files/<name>", the folders 0700 and the
// copy 0600. Whoever holds the record owns `directory` and discards it when done.
//
// The copy is read from one descriptor opened without following a link, never more than the
// size found plus one byte, into a file created exclusively: a source that is swapped or keeps
// growing while it is copied gives `unavailable`, never a larger copy.
struct ClipActionFile {
    static constexpr qint64 defaultMaximumBytes = 1'073'741'824; // 1 GiB

    QString directory; // the per-copy folder, root/UUID
    QString path;      // the copy, directory/"Files"/name of the source

    // "WrenmantlePreviewActions" in the private working folder on disk
    // (platform::privateCacheTemporaryDirectory()); empty when that folder cannot be made safe.
    // Creates nothing itself.
    static QString temporaryRoot();

    // Makes and verifies one copy. A source of exactly `maximumBytes` is accepted. Throws
    // ClipPreviewActionError (unavailable, exportLimit) or std::system_error; nothing of the
    // attempt is left behind. `prepareFolder`, when given, runs on the new per-copy folder
    // before anything is copied into it (the external-open store writes its receipt there); what
    // it throws fails the copy.
    static ClipActionFile
    makeCopy(const QString &source, const QString &root = temporaryRoot(),
             qint64 maximumBytes = defaultMaximumBytes,
             const std::function<void(const QString &directory)> &prepareFolder = {});

    // Removes `directory` with everything in it; failures are ignored.
    void discard() const;

    // Start-up sweep of the working folder: removes its regular files older than `maximumAge`
    // seconds, and the entries of its folders that are older (files or whole folders), never
    // following a link and only what this user owns. The folders at the top stay.
    static void removeStaleEntries(const QString &folder, const QDateTime &now,
                                   qint64 maximumAge = 86'400);
};

} // namespace wm
