/*
 * Static arithmetic for splitting shared files into chunks, and a check of file names.
 */
#include "links/linkfilerules.h"

#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"

#include <algorithm>

namespace wm {

qint64 LinkFileRules::chunkCount(qint64 byteCount)
{
    if (byteCount <= 0)
        return 1;
    // Rounds up: 5,242,880 bytes give 9,437,183 / 4,194,304 = 2 chunks.
    return (byteCount + chunkSize - 1) / chunkSize;
}

qint64 LinkFileRules::chunkLength(qint64 index, qint64 byteCount)
{
    // 128-bit arithmetic: no index or count can overflow the product.
    const __int128 length = __int128(byteCount) - __int128(index) * chunkSize;
    // For those 5 MiB, index 1 gives 1,048,576 and index 2 gives 0.
    return qint64(std::clamp<__int128>(length, 0, chunkSize));
}

QString LinkFileRules::validatedFileName(const QString &name)
{
    if (!unicode::isSafeFileName(name))
        throw AppError::invalid("文件名称无效。");
    return name;
}

} // namespace wm
