/*
 * Checks formatCacheByteCount under English: plain bytes below 1024, then 1024-based KB, MB, GB
 * and TB, with grouping commas and up to two decimals.
 */
#include "cache/cachebytecount.h"
#include "core/localizedtext.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

TEST(CacheByteCount, BinaryUnits)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    struct Case {
        qint64 bytes;
        const char *text;
    };
    // Worked values: 210,239,488 / 1,048,576 = 200.5 MB, and 1,099,511,627,776 + 10,995,116,278
    // bytes = 1.01 × 2^40, shown as 1.01 TB.
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1,023 bytes"},
        {1024, "1 KB"},
        {1000 * 1024, "1,000 KB"}, // a decimal megabyte is still kilobytes here
        {1'048'063, "1,023 KB"},
        {1'048'064, "1 MB"}, // rounds up to 1,024 KB
        {210'239'488, "200.5 MB"},
        {4LL * 1'073'741'824, "4 GB"},
        {1'099'511'627'776LL + 10'995'116'278LL, "1.01 TB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatCacheByteCount(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
