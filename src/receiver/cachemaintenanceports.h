#pragma once

#include "receiver/receiverports.h"

#include <QPointer>

namespace wm {

class CacheMaintenanceDriver;

// Runs the receiver model's cache maintenance passes on the model's own CacheMaintenanceDriver,
// which also schedules them and publishes the cache state. Without this port (or with a fake,
// in tests) the model's driver still schedules, but no pass touches the disk.
class ReceiverCacheMaintenance : public CacheMaintenanceRunning {
public:
    ReceiverCacheMaintenance() = default;
    ~ReceiverCacheMaintenance() override = default;

    // The driver of the model this port serves, or null (not attached yet, or the model is gone).
    CacheMaintenanceDriver *driver() const;
    // The driver of `model` when this kind of port runs its passes, else null; for screens that
    // have only the model.
    static CacheMaintenanceDriver *driverOf(const ReceiverModel &model);

    void attach(ReceiverModel &model) override;
    QCoro::Task<> maintainCache(ReceiverModel &model, bool reclaimAll, bool previewOnly) override;

private:
    QPointer<ReceiverModel> m_model;
};

} // namespace wm
