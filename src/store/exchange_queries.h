// The logst rows as the operator sees them, for the status command and the activity window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** One logst row as the operator sees it. */
struct ExchangeRow {
    TDateTime time;
    std::string type;
    std::optional<std::int64_t> codvenda;
    std::int64_t status = 0;  // 0: no answer arrived
    std::int64_t durationMs = 0;
    /** Why no answer came, or why a redirect was not followed (the first line of resposta);
     *  read for the newest exchange only. */
    std::string reason;
};

struct ExchangeCount {
    std::string type;
    std::int64_t status = 0;
    std::int64_t count = 0;
    friend bool operator==(const ExchangeCount&, const ExchangeCount&) = default;
};

/** Sale movements of one day: accepted (status 200) and not accepted (any other status, no
 *  answer included). */
struct DayMovements {
    TDateTime day;
    std::int64_t accepted = 0;
    std::int64_t refused = 0;
};

/** What the exchanges logged after a given row did. */
struct ExchangesAfter {
    std::int64_t salesSent = 0;     // sales with a movement answered 200
    std::int64_t salesRefused = 0;  // sales with a movement answered otherwise
};

/** Makes sure that logst has an index on its time (datahorasolicitacao), which the operator's
 *  views read by; creates it when the store has none. logst is the monitor's own table. A
 *  database that does not let the monitor create it (another owner) keeps working, its views
 *  reading the log whole. */
void EnsureLogTimeIndex(db::Connection& connection) noexcept;

/** Reads of the exchange log (logst) for the operator's views; newest means last written.
 *  Each read is bounded, by a number of rows from the end of the primary key or by a time on
 *  the log's time index (EnsureLogTimeIndex), so that none grows with the store's history. */
class ExchangeQueries {
  public:
    explicit ExchangeQueries(db::Connection& connection);

    std::optional<ExchangeRow> Newest();
    /** The time of the newest exchange answered 200 at or after `since`. */
    std::optional<TDateTime> NewestSuccess(TDateTime since);
    /** Exchanges logged at or after `since`, counted per type and status, in that order. */
    std::vector<ExchangeCount> CountsSince(TDateTime since);
    /** The newest `limit` exchanges, newest first. */
    std::vector<ExchangeRow> Latest(int limit);
    /** Sale movements per day from `firstDay` on; days without any are left out. */
    std::vector<DayMovements> MovementsPerDay(TDateTime firstDay);
    /** The id of the newest row, 0 for an empty log. */
    std::int64_t LastId();
    ExchangesAfter After(std::int64_t id);

  private:
    static ExchangeRow Row(const db::Query& q);

    db::Query QNewestExchange;
    db::Query QNewestSuccess;
    db::Query QExchangesSince;
    db::Query QLatestExchanges;
    db::Query QMovementsPerDay;
    db::Query QLastLogstId;
    db::Query QExchangesAfter;
};

}  // namespace monitor
