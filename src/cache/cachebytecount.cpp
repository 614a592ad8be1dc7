#include "cache/cachebytecount.h"

#include "core/apperror.h"
#include "core/bytecountformat.h"
#include "core/localizedtext.h"

namespace wm {

// Formats cache sizes for display and adds sizes with an overflow check.
QString formatCacheByteCount(qint64 bytes)
{
    // Each unit gives its divisor, label and decimal count: 0 for KB, 1 for MB, 2 for GB and TB.
    static constexpr ByteCountUnit units[] = {{1024.0, "KB", 0},
                                              {1048576.0, "MB", 1},
                                              {1073741824.0, "GB", 2},
                                              {1099511627776.0, "TB", 2}};
    return formatByteCount(bytes, units);
}

qint64 addCacheBytes(qint64 total, qint64 bytes)
{
    qint64 sum = 0;
    // The addition is checked, so a sum past the qint64 maximum throws instead of wrapping to a
    // negative size.
    if (__builtin_add_overflow(total, bytes, &sum))
        throw AppError::invalid(LocalizedText("缓存大小无效。"));
    return sum;
}

} // namespace wm
