#include "cache/cachebytecount.h"

#include "core/bytecountformat.h"

namespace wm {

QString formatCacheByteCount(qint64 bytes)
{
    static constexpr ByteCountUnit units[] = {{1024.0, "KB", 0},
                                              {1048576.0, "MB", 1},
                                              {1073741824.0, "GB", 2},
                                              {1099511627776.0, "TB", 2}};
    return formatByteCount(bytes, units);
}

} // namespace wm
