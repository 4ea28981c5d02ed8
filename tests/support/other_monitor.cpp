/*
 * Opens a second monitor's session on a test store and waits for the server to release the store's
 * advisory locks.
 */
#include "support/other_monitor.h"

#include <thread>

#include "app/monitor_lock.h"

namespace monitor::testing {

OtherMonitor::OtherMonitor(const TestDatabase& database) {
    session_.Params() = database.Params();
    // Uses the name the service program gives itself, so a monitor that finds the store taken
    // reports this session by that name.
    session_.Params().applicationName = "scanntech-monitord";
    session_.Open();
}

bool OtherMonitor::TakeTheLock() {
    return MonitorLock(session_).Hold();
}

bool WaitUntilTheStoreIsFree(const TestDatabase& database, std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    // Polls every 10 ms, counting advisory locks in the current database. It gives up once the
    // deadline has passed while the count is still not "0".
    while (database.Scalar("select count(*) from pg_locks where locktype = 'advisory' and "
                           "database = (select oid from pg_database where datname = "
                           "current_database())") != "0") {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace monitor::testing
