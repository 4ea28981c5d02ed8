// The monitoring cycle's operations on a real store: promotions, resends, sales and closings.
#pragma once

#include <memory>

#include "app/monitor_operations.h"
#include "common/clock.h"
#include "store/store_database.h"

namespace monitor {

/** What the Scanntech operations work with: the store, on whose framework connection the
 *  Scanntech queries run, and the clock of the exchange log. Failures are not reported here: they
 *  escape to the cycle, which logs them. */
struct OperationsContext {
    StoreDatabase& store;
    const Clock& clock;
};

/** The operations both shells give the monitoring cycle. */
std::unique_ptr<MonitorOperations> CreateStoreOperations(const OperationsContext& context);

}  // namespace monitor
