/*
 * Reports the vault's busy flag to cache maintenance and passes on its change signal. Once the
 * vault is destroyed, the QPointer becomes null and busy is false.
 */
#include "app/vaultbusysource.h"

#include "vault/vaultstore.h"

namespace wm {

VaultBusySource::VaultBusySource(VaultStore &vault, QObject *parent)
    : CacheBusySource(parent), m_vault(&vault)
{
    connect(&vault, &VaultStore::isBusyChanged, this, &CacheBusySource::busyChanged);
}

bool VaultBusySource::busy() const
{
    return m_vault && m_vault->isBusy();
}

} // namespace wm

#include "moc_vaultbusysource.cpp"
