/*
 * Holds one tip store, built over a backend that offers no products, starts it when asked, and
 * opens support sheets over that store.
 */
#include "app/tipjaraccess.h"

#include "settings/support/nostoretipbackend.h"
#include "settings/support/tipstore.h"
#include "settings/ui/supportdeveloperview.h"

namespace wm {

// The store is given m_backend, which is already set because it is declared before m_store.
TipJarAccess::TipJarAccess(std::shared_ptr<Preferences> preferences)
    : m_preferences(std::move(preferences)), m_backend(std::make_shared<NoStoreTipBackend>()),
      m_store(std::make_unique<TipStore>(m_backend))
{
}

TipJarAccess::~TipJarAccess() = default;

void TipJarAccess::start()
{
    m_store->start();
}

QDialog *TipJarAccess::makeSupportSheet(QWidget *parent)
{
    return new SupportDeveloperView(*m_store, m_preferences, parent);
}

} // namespace wm
