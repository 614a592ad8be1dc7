/*
 * Connects a ReceiverModel to its own CacheMaintenanceDriver: attach remembers the model through a
 * QPointer, driver and driverOf hand out that driver, and maintainCache starts a pass on it and
 * awaits it.
 */
#include "receiver/cachemaintenanceports.h"

#include "cache/cachemaintenancedriver.h"
#include "receiver/receivermodel.h"

namespace wm {

void ReceiverCacheMaintenance::attach(ReceiverModel &model)
{
    m_model = &model;
}

CacheMaintenanceDriver *ReceiverCacheMaintenance::driver() const
{
    // m_model is a QPointer, so once the model is destroyed this answers null instead of a
    // dangling driver.
    return m_model ? &m_model->cacheMaintenance() : nullptr;
}

CacheMaintenanceDriver *ReceiverCacheMaintenance::driverOf(const ReceiverModel &model)
{
    // Only a model whose runner is this port type gets its driver; a fake runner gives null.
    if (!dynamic_cast<const ReceiverCacheMaintenance *>(model.cacheMaintenanceRunner()))
        return nullptr;
    return &model.cacheMaintenance();
}

QCoro::Task<> ReceiverCacheMaintenance::maintainCache(ReceiverModel &model, bool reclaimAll,
                                                      bool previewOnly)
{
    // A named task: the driver ends with the model, and the run notices that itself.
    QCoro::Task<> run = model.cacheMaintenance().maintainCache(reclaimAll, previewOnly);
    co_await std::move(run);
}

} // namespace wm
