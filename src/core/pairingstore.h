#pragma once

#include "core/pairingsecretitem.h"

namespace wm {

// The active pairing, kept in the Secret Service under AppIdentifierPrefix + ".pairing",
// account "primary". Read once at start-up, written on every apply, never deleted (a new
// pairing overwrites it). Every call goes to the store and blocks; there is no cache.
class PairingStore {
public:
    explicit PairingStore(SecretStore &secrets);

    static QString service();

    // Throws "无法读取配对信息（{{0}}）。" as AppError::unavailable, or the decoding or
    // validation error of the stored value.
    std::optional<PairingConfiguration> load() const { return m_item.load(); }
    // Throws the validation error, or "无法保存配对信息（{{0}}）。".
    void save(const PairingConfiguration &configuration) const { m_item.save(configuration); }

private:
    PairingSecretItem m_item;
};

} // namespace wm
