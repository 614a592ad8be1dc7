#pragma once

#include <QString>

namespace wm {

// The limits every shared file obeys: at most 1 GiB, carried in chunks of 4 MiB, under a name
// that is safe to create on the receiving side.
class LinkFileRules {
public:
    LinkFileRules() = delete;

    static constexpr qint64 maxFileSize = 1'073'741'824;
    static constexpr qint64 chunkSize = 4'194'304;

    // 1 for an empty file, otherwise byteCount / chunkSize rounded up.
    static qint64 chunkCount(qint64 byteCount);
    // The plaintext length of chunk `index`: byteCount - index * chunkSize, limited to
    // 0 ... chunkSize (every chunk but the last is full; indices past the last give 0).
    static qint64 chunkLength(qint64 index, qint64 byteCount);

    // Returns the name unchanged when it is not empty, not "." or "..", at most 255 UTF-8 bytes
    // and free of "/", "\" and control or format characters; otherwise throws AppError::invalid
    // "文件名称无效。".
    static QString validatedFileName(const QString &name);
};

} // namespace wm
