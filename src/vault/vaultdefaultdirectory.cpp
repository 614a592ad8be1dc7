/*
 * The vault lives in "Vault" under the platform's app-support folder.
 */
#include "platform/appfolders.h"
#include "vault/vaultstore.h"

namespace wm {

QString VaultStore::defaultDirectory()
{
    return platform::appSupportDirectory() + QStringLiteral("/Vault");
}

} // namespace wm
