#pragma once

#include "core/cancellation.h"
#include "settings/support/tipbackend.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace wm {

class TipStore;

// The tip jar sheet's rules over the store: which of the four product-area states shows, what
// each row says and when it can be pressed. Holds no state of its own besides the load that
// belongs to the open sheet.
class SupportDeveloperPresenter : public QObject {
    Q_OBJECT
public:
    enum class ProductArea { loading, failed, empty, list };

    explicit SupportDeveloperPresenter(TipStore &store, QObject *parent = nullptr);
    ~SupportDeveloperPresenter() override;

    TipStore &store() const { return m_store; }

    ProductArea productArea() const;
    QString statusTitle() const;       // for `failed` and `empty`
    QString statusDescription() const; // for `failed` and `empty`
    bool retryEnabled() const;
    bool rowsEnabled() const;
    bool rowShowsSpinner(const TipProduct &product) const;
    static QString rowAccessibleLabel(const TipProduct &product);
    std::optional<QString> messageText() const;
    // The store's error under the list; with no products the status card shows it instead.
    std::optional<QString> errorUnderList() const;

    // The sheet appeared: a load that ends with the sheet.
    void appeared();
    // The sheet closed: its load is cancelled, the store keeps what it had.
    void closed();
    // The retry button: a load not tied to the sheet.
    void retry();
    // A row: a purchase not tied to the sheet.
    void buy(const TipProduct &product);

Q_SIGNALS:
    void changed();

private:
    TipStore &m_store;
    std::optional<CancellationToken> m_sheetLoad;
};

} // namespace wm
