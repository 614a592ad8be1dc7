/*
 * Turns TipStore state into what the tip sheet shows and forwards the sheet's actions to the
 * store. Each store change signal is relayed as changed(), and the getters read the store anew
 * each time. Only the load started by appeared() is tied to a cancellation token, which closed()
 * or destruction cancels; retry and purchase run untracked.
 */
#include "settings/support/supportdeveloperpresenter.h"

#include "core/localizedtext.h"
#include "settings/support/tipstore.h"

#include <QCoroTask>

namespace wm {

SupportDeveloperPresenter::SupportDeveloperPresenter(TipStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
    for (auto signal : {&TipStore::productsChanged, &TipStore::isLoadingChanged,
                        &TipStore::purchasingProductIDChanged, &TipStore::messageChanged,
                        &TipStore::errorChanged, &TipStore::hasLoadedChanged})
        connect(&m_store, signal, this, &SupportDeveloperPresenter::changed);
}

SupportDeveloperPresenter::~SupportDeveloperPresenter()
{
    // Destruction counts as closing, so a sheet load that is still running is cancelled.
    closed();
}

SupportDeveloperPresenter::ProductArea SupportDeveloperPresenter::productArea() const
{
    const bool none = m_store.products().isEmpty();
    // Loading is shown only while there are no products; a reload with a list in hand keeps the
    // list.
    if ((m_store.isLoading() || !m_store.hasLoaded()) && none)
        return ProductArea::loading;
    // An error with no products fails the area; with products, the same error shows under the list
    // through errorUnderList.
    if (none && m_store.error())
        return ProductArea::failed;
    if (none)
        return ProductArea::empty;
    return ProductArea::list;
}

QString SupportDeveloperPresenter::statusTitle() const
{
    return productArea() == ProductArea::failed ? tr8("暂时无法加载打赏选项") : tr8("打赏暂未开放");
}

QString SupportDeveloperPresenter::statusDescription() const
{
    if (productArea() == ProductArea::failed)
        return m_store.error().value_or(QString());
    return tr8("当前商店还没有可购买的打赏选项，感谢你的心意。");
}

bool SupportDeveloperPresenter::retryEnabled() const
{
    return !m_store.isLoading();
}

bool SupportDeveloperPresenter::rowsEnabled() const
{
    return !m_store.purchasingProductID() && !m_store.isLoading();
}

bool SupportDeveloperPresenter::rowShowsSpinner(const TipProduct &product) const
{
    return m_store.purchasingProductID() == product.id;
}

QString SupportDeveloperPresenter::rowAccessibleLabel(const TipProduct &product)
{
    return LocalizedText(QStringLiteral("{{0}}，{{1}}，单次打赏"),
                           {product.displayName, product.displayPrice})
        .resolved();
}

std::optional<QString> SupportDeveloperPresenter::messageText() const
{
    return m_store.message();
}

std::optional<QString> SupportDeveloperPresenter::errorUnderList() const
{
    if (m_store.products().isEmpty())
        return std::nullopt;
    return m_store.error();
}

void SupportDeveloperPresenter::appeared()
{
    // Any earlier sheet load is cancelled before the new token is made, so at most one sheet load
    // is tracked.
    closed();
    m_sheetLoad = CancellationToken();
    // The task runs with m_store as context and an empty continuation; its results reach the view
    // through the store's signals.
    QCoro::connect(m_store.loadProducts(*m_sheetLoad), &m_store, [] {});
}

void SupportDeveloperPresenter::closed()
{
    if (m_sheetLoad) {
        m_sheetLoad->cancel();
        m_sheetLoad.reset();
    }
}

void SupportDeveloperPresenter::retry()
{
    QCoro::connect(m_store.loadProducts(), &m_store, [] {});
}

void SupportDeveloperPresenter::buy(const TipProduct &product)
{
    QCoro::connect(m_store.purchase(product), &m_store, [] {});
}

} // namespace wm

#include "moc_supportdeveloperpresenter.cpp"
