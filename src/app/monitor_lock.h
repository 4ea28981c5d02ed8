// The one-monitor-per-store lock on the main database session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** One monitor per store database: a session-level advisory lock, under a key of this program,
 *  held by the main connection while the monitor runs. The server frees it with the session,
 *  so a monitor that crashed (or whose session was dropped) does not keep it; and a session
 *  that is opened anew holds nothing until it asks again. */
class MonitorLock {
  public:
    /** 'SCNT': the same key in every build and on every store. */
    static constexpr std::int64_t kKey = 0x53434E54;

    explicit MonitorLock(db::Connection& connection);

    /** Also watches `other`, a connection the check writes on: once its session is renewed,
     *  the main session may have been renewed with it. */
    void Watch(db::Connection& other);

    /** True when this session holds the lock, taking it if it is free. */
    bool Hold();
    /** Whether a session it watches (the main one included) has been renewed, or is known to
     *  have ended, since Hold last answered true: then the lock may be gone, and another
     *  monitor may have taken it, until Hold is asked again. Sends nothing. */
    bool SessionsRenewed() noexcept;
    /** "Outro monitor da Scanntech está funcionando neste banco de dados: <application> em
     *  <address>. ..." */
    std::string HeldElsewhereText();

  private:
    std::uint64_t Sessions() const noexcept;

    db::Connection& connection_;
    std::vector<db::Connection*> watched_;
    db::Query hold_;
    db::Query holder_;
    /** The sessions opened on the watched connections when the lock was last held. */
    std::uint64_t heldWith_ = 0;
};

/** Told by the monitoring cycle when another monitor holds the store's lock (once each time
 *  this one finds it held elsewhere) and when this one holds it again. */
class LockObserver {
  public:
    virtual ~LockObserver() = default;
    /** `text` is MonitorLock::HeldElsewhereText. */
    virtual void HeldElsewhere(const std::string& text) = 0;
    virtual void HeldAgain() {}
};

}  // namespace monitor
