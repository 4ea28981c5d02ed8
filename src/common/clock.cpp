/*
 * Reads the system clock as local calendar time in a TDateTime, milliseconds included. to_time_t
 * gives the whole seconds that LocalTime splits into calendar parts, and the epoch count modulo
 * 1000 supplies the millisecond.
 */
#include "common/clock.h"

#include <chrono>
#include <ctime>

#include "common/platform.h"

namespace monitor {

TDateTime SystemClock::Now() const {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        kMsPerSecond;
    const std::tm local = platform::LocalTime(secs);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(ms));
}

}  // namespace monitor
