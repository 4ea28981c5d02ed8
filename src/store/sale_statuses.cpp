/*
 * Answers membership in the two status lists by exact, case-sensitive comparison, scanning each
 * short list in order.
 */
#include "store/sale_statuses.h"

#include <algorithm>

namespace monitor {

bool IsValidSaleStatus(std::string_view status) noexcept {
    return std::find(kValidSaleStatuses.begin(), kValidSaleStatuses.end(), status) !=
           kValidSaleStatuses.end();
}

bool IsCancelledSaleStatus(std::string_view status) noexcept {
    return std::find(kCancelledSaleStatuses.begin(), kCancelledSaleStatuses.end(), status) !=
           kCancelledSaleStatuses.end();
}

}  // namespace monitor
