/*
 * Keeps the move sheet's destination list current by rebuilding it from the store's entries at
 * construction and on every entriesChanged, and passes on busy changes as changed. choose emits
 * picked and then dismissed; cancel emits only dismissed.
 */
#include "vault/browser/vaultmovepresenter.h"

#include "vault/vaultstore.h"

namespace wm {

VaultMovePresenter::VaultMovePresenter(VaultStore &store, QSet<QUuid> ids, QObject *parent)
    : QObject(parent), m_store(store), m_ids(std::move(ids))
{
    recompute();
    connect(&m_store, &VaultStore::entriesChanged, this, [this] {
        recompute();
        Q_EMIT changed();
    });
    connect(&m_store, &VaultStore::isBusyChanged, this, &VaultMovePresenter::changed);
}

bool VaultMovePresenter::listEnabled() const
{
    return !m_store.isBusy();
}

void VaultMovePresenter::choose(std::optional<QUuid> destination)
{
    // A pick while the store is busy is dropped, and the sheet stays open.
    if (!listEnabled())
        return;
    Q_EMIT picked(destination);
    Q_EMIT dismissed();
}

void VaultMovePresenter::cancel()
{
    Q_EMIT dismissed();
}

void VaultMovePresenter::recompute()
{
    m_destinations = VaultMoveDestinations(m_store.entries()).offered(m_ids);
}

} // namespace wm

#include "moc_vaultmovepresenter.cpp"
