/*
 * Keeps the tip products and the state of one purchase at a time, and finishes each verified tip
 * transaction once, whichever path brings it. Three paths feed the private `handle` coroutine:
 * `purchase` on success, the live `transactionUpdated` signal (queued and drained in arrival order
 * by `drainUpdates`), and the one-off unfinished list read by `listenUnfinished`. `handle` records
 * transaction ids in `m_handledTransactions`, so a transaction reaching it twice is finished and
 * reported only once. Every coroutine copies the shared `m_alive` flag and the backend pointer
 * before its first await; after each await, a false flag makes it return without touching members.
 * Each setter emits its signal only when the value really changes.
 */
#include "settings/support/tipstore.h"

#include "core/appidentity.h"
#include "core/localizedtext.h"

#include <algorithm>

namespace wm {

namespace {

// Builds a full product identifier by appending the suffix to the application's identifier prefix.
QString tipID(const char *suffix)
{
    return QString::fromLatin1(AppIdentifierPrefix) + QString::fromLatin1(suffix);
}

} // namespace

// The backend is shared, so coroutines holding their own copy keep it alive while the store is
// being destroyed.
TipStore::TipStore(std::shared_ptr<TipBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

TipStore::~TipStore()
{
    // Coroutines still waiting on the store front see this and drop what they bring back.
    *m_alive = false;
}

const QStringList &TipStore::productIDs()
{
    // Built once on first call; the order here is the order `loadProducts` gives the products.
    static const QStringList ids{tipID(".tip.small"), tipID(".tip.medium"), tipID(".tip.large")};
    return ids;
}

bool TipStore::isTip(const QString &productID)
{
    return productIDs().contains(productID);
}

void TipStore::start()
{
    // Guards against a second connection, which would queue and handle every live update twice.
    if (m_started)
        return;
    m_started = true;
    // Live updates are queued and handled one after the other, in the order they arrive.
    connect(m_backend.get(), &TipBackend::transactionUpdated, this,
            [this](const TipVerification &verification) {
                // A transaction that arrives while an earlier one is awaiting `finish` waits in
                // the queue instead of starting a second `handle` in parallel.
                m_updates.append(verification);
                if (!m_draining)
                    drainUpdates();
            });
    listenUnfinished();
}

QCoro::Task<> TipStore::drainUpdates()
{
    // Set before the first await so that updates arriving during it only append to the queue.
    m_draining = true;
    const auto alive = m_alive;
    while (!m_updates.isEmpty()) {
        const TipVerification next = m_updates.takeFirst();
        co_await handle(next);
        // The destructor cleared the flag; `m_updates` no longer exists, so the loop must not read
        // it again.
        if (!*alive)
            co_return;
    }
    // Reached only once the queue is empty, so the next update starts a new drain.
    m_draining = false;
}

QCoro::Task<> TipStore::listenUnfinished()
{
    const auto alive = m_alive;
    const auto backend = m_backend;
    // A failed request ends the listener for this run; nothing is retried until `start` runs again
    // in a new store.
    QList<TipVerification> unfinished;
    try {
        unfinished = co_await backend->unfinishedTransactions();
    } catch (...) {
        co_return; // nothing delivered; the store front offers them again at the next launch
    }
    for (const TipVerification &verification : unfinished) {
        if (!*alive)
            co_return;
        co_await handle(verification);
    }
}

// Only verified, consumable tip transactions are finished; unverified tips show an error, and
// anything else is ignored and left unfinished for other code.
QCoro::Task<> TipStore::handle(TipVerification verification)
{
    const TipTransaction &transaction = verification.transaction;
    if (!verification.verified) {
        if (isTip(transaction.productID))
            setError(tr8("Apple 购买凭证尚未通过验证，暂不能确认打赏结果。"));
        co_return;
    }
    if (!isTip(transaction.productID) || transaction.productType != TipProductType::consumable)
        co_return;
    // A duplicate id is dropped before any await, so a transaction delivered by both the purchase
    // result and a live update is finished and reported once.
    if (m_handledTransactions.contains(transaction.id))
        co_return;
    // Recorded before waiting, so a second delivery that arrives meanwhile is ignored.
    m_handledTransactions.insert(transaction.id);
    const auto alive = m_alive;
    const auto backend = m_backend;
    co_await backend->finish(transaction);
    if (!*alive)
        co_return;
    // A finished tip clears any earlier error, then picks one message: revoked first, then sandbox
    // or Xcode test environments, otherwise the thank-you text.
    setError(std::nullopt);
    if (transaction.revocationDate)
        setMessage(tr8("这笔打赏已撤销或退款。"));
    else if (transaction.environment == TipEnvironment::xcode ||
             transaction.environment == TipEnvironment::sandbox)
        setMessage(tr8("测试打赏已完成，没有实际扣款。"));
    else
        setMessage(tr8("谢谢你的支持。"));
}

// Loads the three tips, refusing to start while a load or a purchase is running.
QCoro::Task<> TipStore::loadProducts(CancellationToken token)
{
    if (m_isLoading || m_purchasingProductID)
        co_return;
    // Loading is raised and the old error cleared before the await, so the sheet shows its loading
    // state for the whole request.
    setLoading(true);
    setError(std::nullopt);
    const auto alive = m_alive;
    const auto backend = m_backend;
    bool failed = false;
    QList<TipProduct> answered;
    try {
        answered = co_await backend->products(productIDs());
    } catch (...) {
        failed = true;
    }
    // The store was destroyed during the request; no member may be touched.
    if (!*alive)
        co_return;
    // Cancellation is checked only after the answer arrives, so a cancelled load still waits for
    // the backend, then drops its answer, yet still clears `isLoading` and sets `hasLoaded`.
    if (token.isCancelled()) {
        // A cancelled load keeps the products it had.
    } else if (failed) {
        setProducts({});
        setError(tr8("暂时无法连接 App Store，请稍后重试。"));
    } else {
        // Reorders the answer into `productIDs()` order and drops non-consumables and unknown ids;
        // for example, an answer of large, small and a non-consumable medium yields small, large.
        QList<TipProduct> ordered;
        for (const QString &id : productIDs()) {
            for (const TipProduct &product : answered) {
                if (product.id == id && product.type == TipProductType::consumable) {
                    ordered.append(product);
                    break;
                }
            }
        }
        setProducts(ordered);
    }
    setLoading(false);
    setHasLoaded(true);
}

QCoro::Task<> TipStore::purchase(TipProduct product, CancellationToken token)
{
    // One operation at a time: a purchase never overlaps a load or another purchase.
    if (m_purchasingProductID || m_isLoading)
        co_return;
    // The product must be one the last load offered, so a stale or hand-built product is rejected
    // with an error instead of reaching the backend.
    const bool offered = std::any_of(m_products.cbegin(), m_products.cend(),
                                     [&](const TipProduct &p) { return p.id == product.id; });
    if (!offered || !isTip(product.id) || product.type != TipProductType::consumable) {
        setError(tr8("这个打赏选项暂不可用，请刷新后重试。"));
        co_return;
    }
    // Marks the row busy and clears old texts before the store front's sheet appears.
    setPurchasing(product.id);
    setError(std::nullopt);
    setMessage(std::nullopt);
    const auto alive = m_alive;
    const auto backend = m_backend;
    try {
        const TipPurchaseResult result = co_await backend->purchase(product);
        if (!*alive)
            co_return;
        {
            switch (result.kind) {
            case TipPurchaseResult::Kind::success:
                if (result.verification) {
                    // A successful purchase goes through the same `handle` as live updates, so its
                    // duplicate delivery is ignored there.
                    co_await handle(*result.verification);
                    if (!*alive)
                        co_return;
                } else {
                    setError(tr8("购买状态尚未确认，请稍后查看。"));
                }
                break;
            case TipPurchaseResult::Kind::userCancelled:
                setMessage(tr8("已取消打赏。"));
                break;
            case TipPurchaseResult::Kind::pending:
                setMessage(tr8("正在等待 Apple 确认，确认后会自动更新。"));
                break;
            case TipPurchaseResult::Kind::other:
                setError(tr8("购买状态尚未确认，请稍后查看。"));
                break;
            }
        }
    } catch (const TipBackendError &failure) {
        if (!*alive)
            co_return;
        // The store front's own cancellation wins; otherwise a failure after the sheet's token was
        // cancelled is reported as still pending rather than as an error.
        if (failure.kind() == TipBackendError::Kind::userCancelled)
            setMessage(tr8("已取消打赏。"));
        else if (token.isCancelled())
            setMessage(tr8("购买结果尚未确认，确认后会自动更新。"));
        else
            setError(tr8("打赏未完成，请检查 App Store 账户和网络后重试。"));
    } catch (...) {
        if (!*alive)
            co_return;
        setError(tr8("打赏未完成，请检查 App Store 账户和网络后重试。"));
    }
    // Reached on every path that keeps the store alive, so the busy row is always cleared after a
    // purchase attempt.
    setPurchasing(std::nullopt);
}

void TipStore::setProducts(QList<TipProduct> products)
{
    // Equal lists emit nothing, so a reload that returns the same products does not redraw the
    // rows.
    if (products == m_products)
        return;
    m_products = std::move(products);
    Q_EMIT productsChanged();
}

void TipStore::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void TipStore::setPurchasing(std::optional<QString> id)
{
    if (id == m_purchasingProductID)
        return;
    m_purchasingProductID = std::move(id);
    Q_EMIT purchasingProductIDChanged();
}

void TipStore::setMessage(std::optional<QString> text)
{
    if (text == m_message)
        return;
    m_message = std::move(text);
    Q_EMIT messageChanged();
}

void TipStore::setError(std::optional<QString> text)
{
    if (text == m_error)
        return;
    m_error = std::move(text);
    Q_EMIT errorChanged();
}

void TipStore::setHasLoaded(bool loaded)
{
    if (loaded == m_hasLoaded)
        return;
    m_hasLoaded = loaded;
    Q_EMIT hasLoadedChanged();
}

} // namespace wm

#include "moc_tipstore.cpp"
