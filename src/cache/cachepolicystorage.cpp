// Reading and writing the policy in the user defaults.
#include "cache/cachepolicy.h"

#include "core/jsoncoding.h"
#include "platform/preferences.h"

namespace wm {

// A decoding error never leaves this method. Each path below ends in a policy, chosen by what the
// stored value turns out to be.
CachePolicy CachePolicy::load(const Preferences &defaults)
{
    // Only an absent key gives the first-use policy. A key without data, undecodable bytes and a
    // capacity out of range all give fallback() instead.
    if (!defaults.contains(storageKey))
        return firstUse();
    const std::optional<QByteArray> data = defaults.dataValue(storageKey);
    if (!data)
        return fallback();
    try {
        const CachePolicy policy = decoded(*data);
        // Both bounds are inclusive, so a capacity of exactly minimumCapacityBytes or
        // maximumCapacityBytes is kept.
        if (policy.capacityBytes < minimumCapacityBytes ||
            policy.capacityBytes > maximumCapacityBytes)
            return fallback();
        return policy;
    } catch (const json::DecodingError &) {
        return fallback();
    }
}

void CachePolicy::save(Preferences &defaults) const
{
    // Runs ahead of setData, so the check comes before anything is written.
    validateCapacity(capacityBytes);
    defaults.setData(storageKey, encoded());
}

} // namespace wm
