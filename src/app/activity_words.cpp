/*
 * Turns a logged exchange row, an answer status or a failed check result into the words the
 * activity window shows, each taken from the Portuguese messages table.
 */
#include "app/activity_words.h"

#include "common/messages_pt.h"
#include "store/exchange_types.h"

namespace monitor {

std::string ExchangeKindWords(const ActivityRow& row) {
    if (row.type == exchange_type::kSale) {
        // A sale row with its cancellation flag set is shown as a cancellation, not as a sale.
        return std::string(row.cancellation ? messages::kActivityCancellation
                                            : messages::kActivitySale);
    }
    if (row.type == exchange_type::kPromotions) return std::string(messages::kActivityPromotions);
    // Both kinds of resend request share one label.
    if (row.type == exchange_type::kMovementResends || row.type == exchange_type::kClosingResends)
        return std::string(messages::kActivityResendRequest);
    // A type that matches none of the known ones is shown as the raw type string from the log.
    return row.type;
}

std::string ExchangeAnswerWords(std::int64_t status) {
    if (status == 200) return std::string(messages::kActivityAccepted);
    if (status == 0) return std::string(messages::kActivityNoAnswer);
    // Any other status, such as 400, shows as the refused words followed by " (400)".
    return std::string(messages::kActivityRefused) + " (" + std::to_string(status) + ")";
}

std::string FailedCheckWords(CheckResult result) {
    switch (result) {
        case CheckResult::NoAnswer:
            return std::string(messages::kActivityFailedNoAnswer);
        case CheckResult::CredentialsRefused:
            return std::string(messages::kActivityFailedCredentials);
        case CheckResult::ServiceError:
            return std::string(messages::kActivityFailedServiceError);
        case CheckResult::DatabaseDown:
            return std::string(messages::kActivityFailedDatabase);
        case CheckResult::Done:
            // Done is not a failure, so it falls through to an empty string, as would any value
            // outside the enum.
            break;
    }
    return {};
}

}  // namespace monitor
