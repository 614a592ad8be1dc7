#pragma once

#include <QString>

namespace wm {

// A byte count as file sizes are shown: decimal units (1 KB = 1,000 bytes), whole kilobytes,
// one decimal for megabytes and two for larger units, trailing zeros dropped ("3 KB", "1.5 MB",
// "999 bytes"). Numbers follow the application's locale.
QString formatFileByteCount(qint64 bytes);

} // namespace wm
