#pragma once

#include "cache/cachemaintenancedriver.h"

#include <utility>

namespace wm {

// The published cache state a run would produce, written directly for fixtures that need a plan,
// a busy flag or a status without running a cleanup. Only a run changes these in the program.
class CacheMaintenanceDriverTestAccess {
public:
    explicit CacheMaintenanceDriverTestAccess(CacheMaintenanceDriver &driver) : m_driver(driver)
    {
    }

    void setCachePlan(std::optional<CacheCleanupPlan> value)
    {
        m_driver.setCachePlan(std::move(value));
    }
    void setCacheMaintenanceBusy(bool value) { m_driver.setCacheMaintenanceBusy(value); }
    void setCacheStatus(QString value) { m_driver.setCacheStatus(std::move(value)); }

private:
    CacheMaintenanceDriver &m_driver;
};

} // namespace wm
