#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

namespace wm {

// One unit of a byte-count scale: its size in bytes, its name and the decimals it is shown with.
struct ByteCountUnit {
    double size;
    const char *name;
    int decimals;
};

// A byte count on a scale of units, smallest first. Below the first unit the count is shown in
// bytes ("1 字节", "{{0}} 字节"); otherwise in the largest unit it reaches, rounded to that
// unit's decimals with trailing zeros dropped. A value that rounds up to a whole next unit
// (1,000 KB on a decimal scale) is shown in that next unit. Numbers follow the application's
// locale.
QString formatByteCount(qint64 bytes, std::span<const ByteCountUnit> units);

// A byte count as file sizes are shown: decimal units (1 KB = 1,000 bytes), whole kilobytes,
// one decimal for megabytes and two for larger units, trailing zeros dropped ("3 KB", "1.5 MB",
// "999 bytes"). Numbers follow the application's locale.
QString formatFileByteCount(qint64 bytes);

} // namespace wm
