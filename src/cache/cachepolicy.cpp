/*
 * Gives the retention cases and their lookup from a stored number, the two preset policies, the
 * capacity range check and the JSON form of a policy. `encoded` writes three fields. `decoded`
 * requires all three and rejects a retention number that is not one of the known cases.
 */
#include "cache/cachepolicy.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"

namespace wm {

const QString CachePolicy::storageKey = QStringLiteral("wrenmantle.cache-policy.v1");

const QList<CacheRetention> &cacheRetention::allCases()
{
    static const QList<CacheRetention> cases{CacheRetention::off, CacheRetention::oneDay,
                                             CacheRetention::sevenDays, CacheRetention::thirtyDays};
    return cases;
}

// A linear search over the four cases: 7 gives sevenDays, while 2 or -1 gives nothing.
std::optional<CacheRetention> cacheRetention::fromRawValue(qint64 raw)
{
    for (CacheRetention retention : allCases()) {
        if (qint64(retention) == raw)
            return retention;
    }
    return std::nullopt;
}

CachePolicy CachePolicy::firstUse()
{
    // Unlike fallback, a first start keeps automatic size cleanup and one-day retention.
    return CachePolicy{defaultCapacityBytes, true, CacheRetention::oneDay};
}

CachePolicy CachePolicy::fallback()
{
    return CachePolicy{defaultCapacityBytes, false, CacheRetention::off};
}

void CachePolicy::validateCapacity(qint64 bytes)
{
    // Both ends are inclusive: exactly 134,217,728 bytes passes, and one byte less throws.
    if (bytes < minimumCapacityBytes || bytes > maximumCapacityBytes)
        throw AppError::invalid(LocalizedText("缓存容量应在 128 MiB 到 64 GiB 之间。"));
}

QByteArray CachePolicy::encoded() const
{
    QJsonObject object;
    object.insert(QStringLiteral("capacityBytes"), capacityBytes);
    object.insert(QStringLiteral("automaticCapacityCleanup"), automaticCapacityCleanup);
    // Stored as the number of days, which is the value fromRawValue reads back.
    object.insert(QStringLiteral("retention"), cacheRetention::rawValue(retention));
    return json::encode(object);
}

CachePolicy CachePolicy::decoded(const QByteArray &data)
{
    return json::fast::readDocument(data, [](const auto &fields) {
    CachePolicy policy;
        policy.capacityBytes = fields.requireInteger("capacityBytes");
        policy.automaticCapacityCleanup = fields.requireBool("automaticCapacityCleanup");
        // An unknown number throws below rather than falling back to a default, so a bad stored
        // value never silently becomes a valid policy.
        const qint64 raw = fields.requireInteger("retention");
    const auto retention = cacheRetention::fromRawValue(raw);
    if (!retention)
        throw json::DecodingError(QStringLiteral("retention: unknown value %1").arg(raw));
    policy.retention = *retention;
    return policy;
    });
}

} // namespace wm
