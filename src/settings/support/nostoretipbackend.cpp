#include "settings/support/nostoretipbackend.h"

namespace wm {

QCoro::Task<QList<TipProduct>> NoStoreTipBackend::products(QStringList)
{
    co_return QList<TipProduct>{};
}

QCoro::Task<TipPurchaseResult> NoStoreTipBackend::purchase(TipProduct)
{
    // Nothing is on offer, so nothing can be bought: never a success.
    throw TipBackendError(TipBackendError::Kind::other);
    co_return TipPurchaseResult{};
}

QCoro::Task<QList<TipVerification>> NoStoreTipBackend::unfinishedTransactions()
{
    co_return QList<TipVerification>{};
}

QCoro::Task<> NoStoreTipBackend::finish(TipTransaction)
{
    co_return;
}

} // namespace wm

#include "moc_nostoretipbackend.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_tipbackend.cpp"
