#pragma once

#include <QByteArray>

namespace wm {

// The JSON parser of the data paths reads up to this many bytes past the end of its input and
// parses in place only when they are there (json::fast); otherwise it copies the input first.
inline constexpr qsizetype readAheadRoom = 64;

// `size` bytes, not yet written, with readAheadRoom spare after them: for buffers that are
// likely to be parsed as JSON next (opened boxes, decoded packets, received frames).
inline QByteArray uninitializedWithRoom(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + readAheadRoom);
    bytes.resize(size);
    return bytes;
}

} // namespace wm
