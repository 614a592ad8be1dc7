#pragma once

#include "cache/cachebusysource.h"
#include "receiver/receiverports.h"

#include <QPointer>

namespace wm {

class CacheMaintenanceDriver;
class ReceiverCacheHost;

// The receiver model's cache maintenance: a CacheMaintenanceDriver whose questions about the
// history, the ledger, the clipboard and the device outbox are answered by the model. The model
// keeps the timer and the debounce and asks this port for each pass; the driver's published
// cache state (policy, plan, busy, status, error) is mirrored into the model's own.
//
// The driver is made when the model attaches at start-up and lives as long as that model (it is
// one of the model's children), so a port that outlives its model holds nothing dangling.
class ReceiverCacheMaintenance : public CacheMaintenanceRunning {
public:
    // The busy check asks the model's file send queue and its busy sources (sharing, public
    // links, vault), then these.
    struct Options {
        // Asked after the model's sources, not watched: the iCloud history sync.
        QPointer<CacheBusySource> cloudHistorySync;
    };

    ReceiverCacheMaintenance() = default;
    explicit ReceiverCacheMaintenance(Options options) : m_options(std::move(options)) {}
    ~ReceiverCacheMaintenance() override = default;

    // The driver serving `model`; made on first use. The cache settings screen works on it.
    CacheMaintenanceDriver &driver(ReceiverModel &model);
    // The driver made so far, or null (none made yet, or its model is gone).
    CacheMaintenanceDriver *driver() const;
    // The driver made for `model` by any port, or null; for screens that have only the model.
    static CacheMaintenanceDriver *driverOf(const ReceiverModel &model);

    void attach(ReceiverModel &model) override { driver(model); }
    QCoro::Task<> maintainCache(ReceiverModel &model, bool reclaimAll, bool previewOnly) override;

private:
    Options m_options;
    QPointer<ReceiverCacheHost> m_host;
};

} // namespace wm
