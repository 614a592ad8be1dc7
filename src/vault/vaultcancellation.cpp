#include "vault/vaultcancellation.h"

#include "core/localizedtext.h"

namespace wm {

namespace {
thread_local VaultCancellation::Flag t_current;
}

VaultCancellation::Scope::Scope(Flag flag) : m_previous(std::move(t_current))
{
    t_current = std::move(flag);
}

VaultCancellation::Scope::~Scope()
{
    t_current = std::move(m_previous);
}

VaultCancellation::Flag VaultCancellation::makeFlag()
{
    return std::make_shared<std::atomic_bool>(false);
}

void VaultCancellation::check()
{
    if (t_current && t_current->load())
        throw VaultCancelledError();
}

VaultCancelledError::VaultCancelledError()
    : std::runtime_error(tr8("操作已取消。").toUtf8().toStdString())
{}

} // namespace wm
