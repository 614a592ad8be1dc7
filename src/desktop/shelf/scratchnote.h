#pragma once

#include <QString>

namespace wm {

// Where the quick shelf's one free-text note lives and how it is read and written whole: the
// exact UTF-8 bytes of the text, no more than `maximumBytes`. Holds no text itself; every call
// works on the disk as it is at that moment. Failures are thrown as AppError.
class ScratchNote {
public:
    static constexpr qint64 maximumBytes = 1'048'576;

    // "Scratchpad/note.txt" in the application folder. Touches no file.
    ScratchNote();
    explicit ScratchNote(QString path);

    const QString &path() const { return m_path; }

    // The note; the empty text when there is no file (no folder is made). Reads at most
    // maximumBytes + 1 bytes from the file itself, never through a link, and refuses anything
    // that is not a regular file, more than the limit, or not UTF-8 (never repaired).
    QString load() const;
    // Makes the folder when missing and replaces the file in one step with a new file of mode
    // 0600. A text over the limit is refused before anything on disk is touched.
    void save(const QString &text) const;

private:
    QString m_path;
};

} // namespace wm
