// Another monitor on a test store, and the wait for the store's one-monitor lock to be free.
#pragma once

#include <chrono>

#include "db/connection.h"
#include "support/test_database.h"

namespace monitor::testing {

/** The main session of another monitor on the test store, named as the service program names
 *  itself, so that a monitor that finds the store taken says "scanntech-monitord at
 *  127.0.0.1". Open from construction; Close ends it as a kill -9 would. */
class OtherMonitor {
  public:
    explicit OtherMonitor(const TestDatabase& database);

    /** Takes the store's one-monitor lock; false when a monitor holds it already. */
    bool TakeTheLock();
    db::Connection& Session() noexcept { return session_; }
    void Close() { session_.Close(); }

  private:
    db::Connection session_;
};

/** Waits until no session holds an advisory lock on the store's database: the server frees a
 *  closed or killed session's lock a moment after it ends, and a monitor started before that
 *  finds the store taken. False when `patience` runs out first. */
bool WaitUntilTheStoreIsFree(const TestDatabase& database,
                             std::chrono::milliseconds patience = std::chrono::seconds(10));

}  // namespace monitor::testing
