#pragma once

#include "settings/support/tipbackend.h"

#include <QCoroSignal>

#include <optional>

namespace wm::test {

// A scripted store front for the tip store's tests. Never linked into the application.
class FakeTipBackend : public TipBackend {
    Q_OBJECT
public:
    // What the next product request answers: a list, or a failure when unset.
    std::optional<QList<TipProduct>> productsAnswer = QList<TipProduct>{};
    // Purchases answer this, or throw `purchaseFailure` when set.
    TipPurchaseResult purchaseAnswer;
    std::optional<TipBackendError::Kind> purchaseFailure;
    QList<TipVerification> unfinished;
    // While set, requests and purchases wait for `release()`.
    bool hold = false;

    int productRequests = 0;
    int purchases = 0;
    QList<quint64> finished;

    void release() { Q_EMIT released(); }
    void deliver(const TipVerification &verification) { Q_EMIT transactionUpdated(verification); }

    QCoro::Task<QList<TipProduct>> products(QStringList) override
    {
        ++productRequests;
        if (hold)
            co_await qCoro(this, &FakeTipBackend::released);
        if (!productsAnswer)
            throw TipBackendError();
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        co_return QList<TipProduct>(*productsAnswer);
    }
    QCoro::Task<TipPurchaseResult> purchase(TipProduct) override
    {
        ++purchases;
        if (hold)
            co_await qCoro(this, &FakeTipBackend::released);
        if (purchaseFailure)
            throw TipBackendError(*purchaseFailure);
        co_return TipPurchaseResult(purchaseAnswer);
    }
    QCoro::Task<QList<TipVerification>> unfinishedTransactions() override
    {
        co_return QList<TipVerification>(unfinished);
    }
    QCoro::Task<> finish(TipTransaction transaction) override
    {
        finished.append(transaction.id);
        co_return;
    }

Q_SIGNALS:
    void released();
};

} // namespace wm::test
