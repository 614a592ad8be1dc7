#pragma once

#include "core/pairingconfiguration.h"

#include <QString>
#include <optional>

namespace wm {

class SecretStore;

// One pairing kept as a generic password: the configuration's JSON, under a fixed service and
// the account "primary". The two pairing stores differ only in the service and in their failure
// sentences (keys with placeholder 0 for the store's status).
class PairingSecretItem {
public:
    static constexpr char account[] = "primary";

    PairingSecretItem(SecretStore &secrets, QString service, const char *readFailureKey,
                      const char *writeFailureKey);

    const QString &service() const { return m_service; }

    // Absent when no item exists. Throws AppError::unavailable with the read sentence for any
    // other failure of the store, json::DecodingError for a value that is not a configuration,
    // and the configuration's validation error. A bad item is left in place.
    std::optional<PairingConfiguration> load() const;

    // Validates first (nothing is written for an invalid configuration), then creates or
    // replaces the item. Throws AppError::unavailable with the write sentence on failure.
    void save(const PairingConfiguration &configuration) const;

    // Removes the item; absent items and failures are ignored.
    void clear() const;

private:
    SecretStore &m_secrets;
    QString m_service;
    const char *m_readFailureKey;
    const char *m_writeFailureKey;
};

} // namespace wm
