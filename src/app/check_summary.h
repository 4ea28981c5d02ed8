// What a check left in the store, counted for the headless service's summary line.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** What a check leaves in the store, counted from the database: the stored promotions by
 *  state, the sales flagged as sent to Scanntech, the exchanges logged and the next due time. */
struct StoreCounts {
    std::map<std::string, std::int64_t> promotionsByStatus;
    std::int64_t salesSent = 0;
    std::int64_t cancellationsSent = 0;
    std::int64_t logstRows = 0;
    std::int64_t credentialsRefused = 0;  // logst rows of a 401 or 403 answer
    std::string nextCheck;                // empty when none is stored

    friend bool operator==(const StoreCounts&, const StoreCounts&) = default;
};

/** Counts what a check did, for the headless service's one-line report after each check. */
class CheckSummary {
  public:
    explicit CheckSummary(db::Connection& connection);

    StoreCounts Count();
    /** "promotions ACEPTADA 3, RECHAZADA 1 (+4); sales sent 5 (+2), cancellations sent 1 (+1);
     *  logst +6; next check 2024-05-02 10:30:00", and what Scanntech refused the credentials
     *  on when it did. */
    static std::string Describe(const StoreCounts& before, const StoreCounts& after);

  private:
    db::Query promotionCounts_;
    db::Query uploadCounts_;
};

}  // namespace monitor
