#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace wm {

class Preferences;

// How many days an unused cache entry may stay; the value is the number of days.
enum class CacheRetention : int {
    off = 0,
    oneDay = 1,
    sevenDays = 7,
    thirtyDays = 30,
};

namespace cacheRetention {
const QList<CacheRetention> &allCases();
// Exactly 0, 1, 7 and 30; nothing for any other number.
std::optional<CacheRetention> fromRawValue(qint64 raw);
inline int rawValue(CacheRetention retention)
{
    return int(retention);
}
// The age limit in seconds (raw value × 86,400); 0 for `off`, where it is never applied.
inline qint64 ageLimitSeconds(CacheRetention retention)
{
    return qint64(retention) * 86'400;
}
} // namespace cacheRetention

// The user's choice of how much removable cache to keep and for how long.
struct CachePolicy {
    static constexpr qint64 minimumCapacityBytes = 134'217'728;    // 128 MiB
    static constexpr qint64 maximumCapacityBytes = 68'719'476'736; // 64 GiB
    static constexpr qint64 defaultCapacityBytes = 4'294'967'296;  // 4 GiB
    static const QString storageKey;                               // "wrenmantle.cache-policy.v1"

    qint64 capacityBytes = defaultCapacityBytes;
    bool automaticCapacityCleanup = true;
    CacheRetention retention = CacheRetention::oneDay;

    bool operator==(const CachePolicy &) const = default;

    // What a first start gets, with nothing stored.
    static CachePolicy firstUse();
    // What an unusable stored value gives: no automatic removal at all.
    static CachePolicy fallback();

    // Throws AppError (invalid) when the count lies outside 128 MiB to 64 GiB.
    static void validateCapacity(qint64 bytes);

    // Never throws and never writes.
    static CachePolicy load(const Preferences &defaults);
    // Validates, then stores the compact JSON as data under `storageKey`.
    void save(Preferences &defaults) const;

    QByteArray encoded() const;
    // Throws json::DecodingError for anything that is not a complete policy.
    static CachePolicy decoded(const QByteArray &data);
};

} // namespace wm
