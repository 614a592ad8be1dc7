#pragma once

#include "core/secretstore.h"

namespace wm {

// The Secret Service (gnome-keyring, KWallet's bridge, KeePassXC …) through libsecret. Items go
// to the default collection and carry exactly the string attributes "service" and "account",
// so `secret-tool lookup service <service> account <account>` finds them. There is no fallback:
// without a Secret Service every call fails with secretstatus::notAvailable.
class LibSecretStore : public SecretStore {
public:
    ReadResult read(const QString &service, const QString &account) override;
    int save(const QString &service, const QString &account, const QByteArray &data) override;
    int remove(const QString &service, const QString &account) override;
};

} // namespace wm
