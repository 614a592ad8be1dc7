/*
 * Keeps a thread-local optional token. Each Scope saves the previous token and restores it when
 * destroyed, so nested scopes unwind in order. check does nothing while no token is installed.
 */
#include "vault/vaultcancellation.h"

namespace wm {

namespace {
thread_local std::optional<VaultCancellation::Flag> t_current;
}

VaultCancellation::Scope::Scope(Flag flag) : m_previous(std::move(t_current))
{
    t_current = std::move(flag);
}

VaultCancellation::Scope::~Scope()
{
    t_current = std::move(m_previous);
}

void VaultCancellation::check()
{
    if (t_current)
        t_current->throwIfCancelled();
}

} // namespace wm
