#pragma once

#include <QString>
#include <QtGlobal>

namespace wm {

// A cache size as the cache screens show it: powers of 1,024 with the units KB, MB, GB, TB;
// whole kilobytes, one decimal for megabytes and two for larger units, trailing zeros dropped
// ("512 字节", "2 KB", "200.5 MB", "4 GB"). Numbers follow the application's locale.
QString formatCacheByteCount(qint64 bytes);

// The sum of two cache sizes; an overflow throws AppError::invalid "缓存大小无效。".
qint64 addCacheBytes(qint64 total, qint64 bytes);

} // namespace wm
