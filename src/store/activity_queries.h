// The exchange log (logst) as the "Atividade" window lists and counts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "db/connection.h"
#include "db/query.h"

namespace monitor {

/** One exchange, with what kind of upload it was. */
struct ActivityRow {
    TDateTime time;
    std::string type;
    /** A sale's upload that follows its own accepted upload within the same check: the
     *  cancellation movement of a cancelled sale. */
    bool cancellation = false;
    std::optional<std::int64_t> codvenda;
    std::int64_t status = 0;  // 0: no answer arrived
    std::int64_t durationMs = 0;
};

/** One day's uploads as the status line counts them: sales accepted, their cancellations
 *  accepted, and sales whose upload was not accepted. */
struct DaySales {
    TDateTime day;
    std::int64_t sales = 0;
    std::int64_t cancellations = 0;
    std::int64_t refused = 0;
};

class ActivityQueries {
  public:
    explicit ActivityQueries(db::Connection& connection);

    /** The newest `limit` exchanges, newest first. */
    std::vector<ActivityRow> Latest(int limit);
    /** Uploads per day from `firstDay` on; days without any are left out. */
    std::vector<DaySales> SalesPerDay(TDateTime firstDay);

  private:
    db::Query QLatestActivity;
    db::Query QSalesPerDay;
};

}  // namespace monitor
