#pragma once

#include "core/clipboardpayload.h"
#include "core/fileio.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace wm {

class Pasteboard;

// A file on the clipboard that has to be imported by hand. Identified by its URL.
struct ClipboardFileCandidate {
    QUrl url;                        // as the clipboard gave it
    QString name;                    // the URL's last path component
    std::optional<qint64> byteCount; // absent when the file system reports none
    bool isDirectory = false;

    const QUrl &id() const { return url; }
};

// What reading the clipboard came to: a clip, files to import by hand, or nothing (with a
// resolved sentence telling the user why, when there is one).
struct ClipboardCaptureResult {
    enum class Kind { Payload, Files, Ignored };

    Kind kind = Kind::Ignored;
    std::optional<ClipboardPayload> payload;
    QList<ClipboardFileCandidate> files;
    std::optional<QString> reason;

    static ClipboardCaptureResult ofPayload(ClipboardPayload payload);
    static ClipboardCaptureResult ofFiles(QList<ClipboardFileCandidate> files);
    static ClipboardCaptureResult ignored(std::optional<QString> reason = std::nullopt);
};

// Reads the clipboard into something that can be sent or kept. Never changes the clipboard.
class ClipboardCapture {
public:
    ClipboardCapture() = delete;

    // Reads at most maxBytes + 1 bytes of the file at a path (TooLarge when it holds more).
    using FileReader = std::function<fileio::BoundedRead(const QString &path, qint64 maxBytes)>;

    // Marker formats (lower case) of content that must not be taken: concealed, transient,
    // auto-generated, a password manager's, and our own internal content.
    static const QSet<QString> &skippedTypes();

    // The bounded, no-follow, regular-files-only reader.
    static FileReader defaultFileReader();

    // Throws the AppError of an unreadable file, a file system failure while surveying files
    // (AppError unavailable) and the payload's validation error.
    static ClipboardCaptureResult capture(const Pasteboard &pasteboard, qint64 expectedChangeCount,
                                          const QString &sourceDevice,
                                          const FileReader &readFile = defaultFileReader());

    // Of the formats a content offers, those whose bytes capture() may read, so that a reading
    // done ahead of it (Pasteboard::readContent) fetches these and nothing else. Thread-safe.
    static QStringList formatsRead(const QStringList &offered);

    // The format KDE password managers set to "secret" on what they copy.
    static const QString &passwordManagerHintFormat();
};

} // namespace wm
