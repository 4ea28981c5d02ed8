// The minutes between promotion checks, as stored in config_scanntech and as used.
#pragma once

#include <cstdint>
#include <string>

#include "db/query.h"

namespace monitor {

/** The longest interval the monitor waits between promotion checks: 31 days. */
inline constexpr std::int64_t kLongestCheckInterval = 31 * 24 * 60;

/** The interval the cycle uses for a stored minutosentreconsultapromocao. */
struct CheckInterval {
    /** The value stored, 0 for null. */
    std::int64_t stored = 0;
    /** The value used. */
    std::int64_t minutes = 0;
    /** Why the stored value was not used as it is, for the person who can mend it; empty when
     *  it was. */
    std::string reason;
};

/** Null counts as 0: a check at every tick. A negative value is used as 0 as well, and one
 *  beyond 31 days as 31 days, each with its reason: a check that fails every minute for a
 *  date it cannot write, or one put off for years, helps nobody. */
CheckInterval CheckIntervalOf(const db::Value& stored);

}  // namespace monitor
