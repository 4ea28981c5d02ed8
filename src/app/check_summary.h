// What a check did, counted for the headless service's summary line.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** What the summary reads of the store before and after a check: the stored promotions by
 *  state (the monitor's own small table), where the exchange log ends and the next due time.
 *  Nothing here counts the sales or the exchange log as a whole, so a check costs the same on a
 *  store with years of history. */
struct StoreCounts {
    std::map<std::string, std::int64_t> promotionsByStatus;
    std::int64_t lastLogstId = 0;  // 0: the log was empty
    std::string nextCheck;         // empty when none is stored

    friend bool operator==(const StoreCounts&, const StoreCounts&) = default;
};

/** The exchanges a check logged (the logst rows after the one that was last when it started,
 *  found through the primary key): the sales whose movement Scanntech accepted, the
 *  cancellation movements accepted (a sale's second accepted movement within the check), every
 *  exchange, and those whose credentials were refused (401 or 403). */
struct CheckExchanges {
    std::int64_t salesSent = 0;
    std::int64_t cancellationsSent = 0;
    std::int64_t exchanges = 0;
    std::int64_t credentialsRefused = 0;

    friend bool operator==(const CheckExchanges&, const CheckExchanges&) = default;
};

/** Counts what a check did, for the headless service's one-line report after each check. */
class CheckSummary {
  public:
    explicit CheckSummary(db::Connection& connection);

    StoreCounts Count();
    /** The exchanges logged since `before` was counted. */
    CheckExchanges ExchangesSince(const StoreCounts& before);
    /** "promotions ACEPTADA 3, RECHAZADA 1 (+4); sales sent +2, cancellations sent +1;
     *  logst +6; next check 2024-05-02 10:30:00", and what Scanntech refused the credentials
     *  on when it did. */
    static std::string Describe(const StoreCounts& before, const StoreCounts& after,
                                const CheckExchanges& check);

  private:
    db::Query promotionCounts_;
    db::Query storeState_;
    db::Query checkExchanges_;
};

}  // namespace monitor
