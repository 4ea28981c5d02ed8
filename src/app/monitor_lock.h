// The one-monitor-per-store lock on the main database session.
#pragma once

#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** One monitor per store database: a session-level advisory lock, under a key of this program,
 *  held by the main connection while the monitor runs. The server frees it with the session,
 *  so a monitor that crashed (or whose session was dropped) does not keep it. */
class MonitorLock {
  public:
    /** 'SCNT': the same key in every build and on every store. */
    static constexpr std::int64_t kKey = 0x53434E54;

    explicit MonitorLock(db::Connection& connection);

    /** True when this session holds the lock, taking it if it is free. Asked again at every
     *  tick: a session that was dropped and opened anew holds nothing until then. */
    bool Hold();
    /** "Another Scanntech monitor is running on this database: <application> at <address>." */
    std::string HeldElsewhereText();

  private:
    db::Query hold_;
    db::Query holder_;
};

}  // namespace monitor
