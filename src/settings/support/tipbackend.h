#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// What the tip store asks of a store front: the products on offer, a purchase, and the
// transactions it delivers (as they appear, and those left unfinished by an earlier run).
namespace wm {

enum class TipProductType { consumable, nonConsumable, autoRenewable, nonRenewing };

struct TipProduct {
    QString id;
    TipProductType type = TipProductType::consumable;
    QString displayName;
    QString description;
    QString displayPrice;

    bool operator==(const TipProduct &) const = default;
};

enum class TipEnvironment { production, sandbox, xcode };

struct TipTransaction {
    quint64 id = 0;
    QString productID;
    TipProductType productType = TipProductType::consumable;
    std::optional<QDateTime> revocationDate;
    TipEnvironment environment = TipEnvironment::production;
};

// A transaction as the store front delivers it: checked by the store front or not.
struct TipVerification {
    bool verified = false;
    TipTransaction transaction;
};

struct TipPurchaseResult {
    enum class Kind { success, userCancelled, pending, other };
    Kind kind = Kind::other;
    std::optional<TipVerification> verification; // set with `success`
};

// A failed request or purchase. `userCancelled` is the store front's own "the user cancelled".
class TipBackendError : public std::exception {
public:
    enum class Kind { userCancelled, other };
    explicit TipBackendError(Kind kind = Kind::other) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char *what() const noexcept override { return "tip store front failed"; }

private:
    Kind m_kind;
};

class TipBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The products for the given identifiers, in any order, possibly fewer; throws
    // TipBackendError when the request fails.
    virtual QCoro::Task<QList<TipProduct>> products(QStringList identifiers) = 0;
    // Throws TipBackendError on failure.
    virtual QCoro::Task<TipPurchaseResult> purchase(TipProduct product) = 0;
    // The transactions not yet finished, delivered once after launch.
    virtual QCoro::Task<QList<TipVerification>> unfinishedTransactions() = 0;
    // Marks a transaction as handled; the store front stops delivering it as unfinished.
    virtual QCoro::Task<> finish(TipTransaction transaction) = 0;

Q_SIGNALS:
    // A transaction that appeared or changed while the application runs.
    void transactionUpdated(wm::TipVerification verification);
};

} // namespace wm
