#pragma once

#include "core/pairingsecretitem.h"

namespace wm {

// A pairing that relay setup has made but not yet applied, kept under AppIdentifierPrefix +
// ".pending-relay-pairing", account "primary", so a later attempt reuses its channel and key.
class PendingRelayPairing {
public:
    explicit PendingRelayPairing(SecretStore &secrets);

    static QString service();

    // Throws "无法读取待完成的设备连接（{{0}}）。", or the decoding or validation error.
    std::optional<PairingConfiguration> load() const { return m_item.load(); }
    // Throws the validation error, or "无法保存待完成的设备连接（{{0}}）。".
    void save(const PairingConfiguration &configuration) const { m_item.save(configuration); }
    // Never throws; nothing stored and failures alike are silent.
    void clear() const { m_item.clear(); }

private:
    PairingSecretItem m_item;
};

} // namespace wm
