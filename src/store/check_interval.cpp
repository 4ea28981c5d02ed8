/*
 * Turns a stored minutosentreconsultapromocao into the interval the cycle uses, clamped to 0
 * through kLongestCheckInterval, keeping the stored number and a reason whenever it clamps.
 */
#include "store/check_interval.h"

#include "common/messages_pt.h"
#include "common/text.h"

namespace monitor {

CheckInterval CheckIntervalOf(const db::Value& stored) {
    const std::int64_t minutes = stored.AsInteger();
    const std::string value = std::to_string(minutes);
    if (minutes < 0) {
        return {minutes, 0,
                ReplaceIgnoringCase(messages::kCheckIntervalNegative, "{valor}", value)};
    }
    // Example: 50000 stored gives minutes 44640, which is 31 days, with the too-long message
    // showing 50000.
    if (minutes > kLongestCheckInterval) {
        return {minutes, kLongestCheckInterval,
                ReplaceIgnoringCase(messages::kCheckIntervalTooLong, "{valor}", value)};
    }
    return {minutes, minutes, {}};
}

}  // namespace monitor
