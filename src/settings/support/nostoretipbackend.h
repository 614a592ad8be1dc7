#pragma once

#include "settings/support/tipbackend.h"

namespace wm {

// The Linux build has no store front: it offers no products, reports no failure and delivers
// no transaction, so the tip jar says tips are not open and no payment is ever reported.
class NoStoreTipBackend : public TipBackend {
    Q_OBJECT
public:
    using TipBackend::TipBackend;

    QCoro::Task<QList<TipProduct>> products(QStringList identifiers) override;
    QCoro::Task<TipPurchaseResult> purchase(TipProduct product) override;
    QCoro::Task<QList<TipVerification>> unfinishedTransactions() override;
    QCoro::Task<> finish(TipTransaction transaction) override;
};

} // namespace wm
