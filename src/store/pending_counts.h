#pragma once

#include <cstdint>
#include <optional>

#include "common/date_time.h"
#include "store/dm1.h"

namespace monitor {

/** What the next check would upload, counted per sale from the cycle's own selection
 *  (QVendasReenviar lists a sale once per payment). */
struct PendingCounts {
    /** Every sale the next check uploads. */
    std::int64_t sales = 0;
    /** Those among them with a cancelled status: their cancellation goes too. */
    std::int64_t cancellations = 0;
    /** The emission date of the oldest of them. */
    std::optional<TDateTime> oldest;
};

PendingCounts CountPending(TDM1& dm);

}  // namespace monitor
