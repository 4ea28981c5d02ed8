// The --status command: what it reports about one store, as text or JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/program_options.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "notices/error_log_reader.h"
#include "store/dm1.h"
#include "store/exchange_queries.h"
#include "upload/pending_pass.h"

namespace monitor {

/** What `--status` reports about one store. */
struct StatusReport {
    std::string company;     // razão social and CNPJ
    std::string serviceUrl;  // urlbase without any credentials
    std::optional<ExchangeRow> lastExchange;
    std::optional<TDateTime> lastSuccess;
    std::optional<TDateTime> nextCheck;
    upload::PendingCounts pending;
    /** Pending sales a pass skipped, as the error log names them, not tried since. */
    upload::FailingSales failing;
    std::vector<ExchangeCount> exchanges24h;
    std::optional<ErrorLogEntry> lastError;
    /** Why the error log could not be read; empty when it was (or is not there). */
    std::string errorLogProblem;
};

/** Exit statuses of `--status`: no exchange with Scanntech yet is not healthy, nor a failure;
 *  settings that someone has to mend give the status every mode gives them. */
enum StatusExit : int {
    kStatusHealthy = 0,
    kStatusNoDatabase = 1,
    kStatusDegraded = 2,
    kStatusNoExchangeYet = 3,
    kStatusSettings = kExitConfiguration,
};

/** How far back in the exchange log `--status` looks for the last success: the sales' window,
 *  past which nothing waits to be sent. An older success shows as none. */
inline constexpr std::int64_t kLastSuccessDays = 60;

/** How far back in the error log `--status` looks for sales a pass skipped. */
inline constexpr std::size_t kFailingSalesLogTail = 1024 * 1024;

/** The sales that the error log's `entries` name as skipped, not tried since: see
 *  upload::CountFailing. */
upload::FailingSales FailingSalesOf(TDM1& dm, const std::vector<ErrorLogEntry>& entries);

/** Reads the report from a connected main data module and the error log. */
StatusReport ReadStatusReport(TDM1& dm, const std::filesystem::path& errorLog, TDateTime now);

/** Why the store counts as degraded (the newest exchange got no answer or 400 or more, the
 *  error log cannot be read, or an error was logged after the last success); empty when
 *  healthy. */
std::string DegradedReason(const StatusReport& report);

/** How the report comes out: degraded, no exchange yet or healthy. */
StatusExit StatusOf(const StatusReport& report);

/** The report as one JSON object, members in a fixed order, times ISO 8601 local time. */
std::string StatusJson(const StatusReport& report);
/** A few lines for a person. */
std::string StatusText(const StatusReport& report);

/** "http://user:secret@host/" without "user:secret@". */
std::string WithoutCredentials(const std::string& url);

/** `--status`: connects with the settings file of `options.dir`, never writing the error log
 *  and never showing an alert, and prints the report. With `--json` it prints one object in
 *  every case, the database unreachable included (its members then null, its state and reason
 *  saying why). Returns the exit status. */
int RunStatusCommand(const ProgramOptions& options, const Clock& clock, std::ostream& out,
                     std::ostream& err);

}  // namespace monitor
