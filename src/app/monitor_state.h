// The monitor's state at a glance (tray icon, tooltip, status line) from how its checks went.
#pragma once

#include <optional>
#include <string>

#include "app/check_outcome.h"
#include "common/date_time.h"
#include "store/exchange_queries.h"

namespace monitor {

/** What the tray icon shows. */
enum class MonitorState {
    Working,    // checks go through and nothing waits too long
    Checking,   // a check is under way
    Attention,  // sales refused or waiting over a day, a step failed, a check failed once
    Failing,    // database or Scanntech unreachable, credentials refused
};

/** What the state is judged from. */
struct MonitorFacts {
    bool checking = false;
    /** The last check, none before the first one. */
    std::optional<CheckOutcome> last;
    /** Checks in a row, the last one included, that did not get through. */
    int failedInARow = 0;
    /** The oldest sale waiting to be sent, none when nothing waits or it is unknown. */
    std::optional<TDateTime> oldestPending;
    TDateTime now{};
};

struct MonitorStatus {
    MonitorState state = MonitorState::Working;
    /** Why, in a line: the tray tooltip's second line. */
    std::string why;
    friend bool operator==(const MonitorStatus&, const MonitorStatus&) = default;
};

MonitorStatus StatusOf(const MonitorFacts& facts);

/** The last check as the store's exchange log remembers it, for the start of the program:
 *  its result from the newest exchange's status and what waits now. */
CheckOutcome OutcomeFromHistory(const ExchangeRow& newest, std::optional<std::int64_t> pending);

/** "Última consulta em 13/12 às 14:33: Scanntech respondeu. 2 vendas aguardando envio." */
std::string HistoryText(const CheckOutcome& remembered);

}  // namespace monitor
