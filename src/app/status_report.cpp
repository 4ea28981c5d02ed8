#include "app/status_report.h"

#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/exit_status.h"
#include "common/date_time.h"
#include "common/messages_pt.h"
#include "common/platform.h"
#include "store/service_row.h"
#include "store/settings.h"

namespace monitor {
namespace {

using Json = nlohmann::ordered_json;

std::string IsoTime(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

std::string IsoDate(TDateTime t) {
    return IsoTime(t).substr(0, 10);
}

Json TimeOrNull(const std::optional<TDateTime>& t) {
    return t ? Json(IsoTime(*t)) : Json(nullptr);
}

std::string Readable(TDateTime t) {
    std::string text = IsoTime(t);
    text[10] = ' ';
    return text;
}

std::string Readable(const std::optional<TDateTime>& t, const char* none) {
    return t ? Readable(*t) : std::string(none);
}

std::string StatusWord(std::int64_t status) {
    return messages::StatusOfExchange(status);
}

/** The object --status --json prints when there is no report: every member there, unknown. */
Json NoReportJson(const char* state, const std::string& reason) {
    Json j;
    for (const char* member :
         {"company", "service_url", "last_exchange", "last_success", "next_check", "pending_sales",
          "pending_cancellations", "oldest_pending", "exchanges_24h", "last_error"}) {
        j[member] = nullptr;
    }
    j["state"] = state;
    j["reason"] = reason;
    return j;
}

/** Prints why there is no report, as JSON on `out` or as text on `err`, and returns `status`. */
int NoReport(const ProgramOptions& options, std::ostream& out, std::ostream& err, const char* state,
             const std::string& reason, int status) {
    if (options.json) {
        out << NoReportJson(state, reason).dump(2, ' ', false, Json::error_handler_t::replace)
            << "\n";
    } else {
        err << reason << "\n";
    }
    return status;
}

}  // namespace

std::string WithoutCredentials(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", host);
    const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < host) return url;
    return url.substr(0, host) + url.substr(at + 1);
}

StatusReport ReadStatusReport(TDM1& dm, const std::filesystem::path& errorLog, TDateTime now) {
    StatusReport r;
    dm.TabEmitente.Close();
    dm.TabEmitente.Open();
    r.company = dm.TabEmitente.Field("razaosocial").AsString() + ", CNPJ " +
                dm.TabEmitente.Field("cnpjcpf").AsString();
    const ServiceRow service = ReadServiceRow(dm.ZConnection1);
    r.serviceUrl = WithoutCredentials(service.urlbase);
    r.nextCheck = service.nextCheck;
    ExchangeQueries exchanges(dm.ZConnection1);
    r.lastExchange = exchanges.Newest();
    r.lastSuccess = exchanges.NewestSuccess(AddSeconds(now, -kLastSuccessDays * kSecondsPerDay));
    r.exchanges24h = exchanges.CountsSince(AddSeconds(now, -kSecondsPerDay));
    r.pending = upload::CountPending(dm);
    std::vector<ErrorLogEntry> recent;
    try {
        r.lastError = LastErrorLogEntry(errorLog);
        recent = RecentErrorLogEntries(errorLog, kFailingSalesLogTail);
    } catch (const std::exception& e) {
        r.errorLogProblem = e.what();
    }
    r.failing = FailingSalesOf(dm, recent);
    return r;
}

upload::FailingSales FailingSalesOf(TDM1& dm, const std::vector<ErrorLogEntry>& entries) {
    std::vector<upload::SkippedSale> skipped;
    for (const ErrorLogEntry& entry : entries) {
        if (const auto codvenda = upload::SkippedSaleOf(entry.message)) {
            skipped.push_back({*codvenda, entry.time});
        }
    }
    return upload::CountFailing(dm, skipped);
}

std::string DegradedReason(const StatusReport& r) {
    if (r.lastExchange && r.lastExchange->status == 0) return messages::kDegradedNoAnswer;
    if (r.lastExchange && r.lastExchange->status >= 300 && r.lastExchange->status < 400 &&
        !r.lastExchange->reason.empty()) {
        return messages::kDegradedRedirected;
    }
    if (r.lastExchange && r.lastExchange->status >= 400) {
        return messages::DegradedAnsweredWith(r.lastExchange->status);
    }
    if (!r.errorLogProblem.empty()) return messages::kDegradedLogUnreadable;
    if (r.failing.sales > 0) return std::string(messages::kDegradedSalesFailing);
    // The log has whole seconds; a success within the same second counts as later.
    if (r.lastError && (!r.lastSuccess || ToMilliseconds(r.lastError->time) / kMsPerSecond >
                                              ToMilliseconds(*r.lastSuccess) / kMsPerSecond)) {
        return messages::kDegradedErrorAfterSuccess;
    }
    return {};
}

StatusExit StatusOf(const StatusReport& r) {
    if (!DegradedReason(r).empty()) return kStatusDegraded;
    return r.lastExchange ? kStatusHealthy : kStatusNoExchangeYet;
}

const char* StateName(StatusExit status) {
    switch (status) {
        case kStatusHealthy:
            return "healthy";
        case kStatusNoDatabase:
            return "no_database";
        case kStatusDegraded:
            return "degraded";
        case kStatusNoExchangeYet:
            return "no_exchange_yet";
        case kStatusSettings:
            return "settings_error";
    }
    return "unknown";
}

std::string StateText(const StatusReport& r) {
    switch (StatusOf(r)) {
        case kStatusDegraded:
            return messages::StatusDegraded(DegradedReason(r));
        case kStatusNoExchangeYet:
            return messages::kStatusNoExchangeYet;
        default:
            return messages::kStatusHealthy;
    }
}

std::string StatusJson(const StatusReport& r) {
    Json j;
    j["company"] = r.company;
    j["service_url"] = r.serviceUrl;
    j["last_exchange"] = r.lastExchange ? Json{{"time", IsoTime(r.lastExchange->time)},
                                               {"type", r.lastExchange->type},
                                               {"status", r.lastExchange->status}}
                                        : Json(nullptr);
    if (r.lastExchange && !r.lastExchange->reason.empty()) {
        j["last_exchange"]["reason"] = r.lastExchange->reason;
    }
    j["last_success"] = TimeOrNull(r.lastSuccess);
    j["next_check"] = TimeOrNull(r.nextCheck);
    j["pending_sales"] = r.pending.sales;
    j["pending_cancellations"] = r.pending.cancellations;
    j["oldest_pending"] = r.pending.oldest ? Json(IsoDate(*r.pending.oldest)) : Json(nullptr);
    j["failing_sales"] = r.failing.sales;
    j["oldest_failing"] = r.failing.oldest ? Json(IsoDate(*r.failing.oldest)) : Json(nullptr);
    Json counts = Json::array();
    for (const ExchangeCount& c : r.exchanges24h) {
        counts.push_back({{"type", c.type}, {"status", c.status}, {"count", c.count}});
    }
    j["exchanges_24h"] = counts;
    j["last_error"] = r.lastError ? Json{{"time", IsoTime(r.lastError->time)},
                                         {"routine", r.lastError->routine},
                                         {"message", r.lastError->message}}
                                  : Json(nullptr);
    j["state"] = StateName(StatusOf(r));
    j["reason"] = StateText(r);
    // Invalid UTF-8 from the database or the log is replaced rather than failing the report.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string StatusText(const StatusReport& r) {
    std::ostringstream out;
    out << r.company << "\n";
    out << messages::kStatusService
        << (r.serviceUrl.empty() ? std::string(messages::kStatusNotSet) : r.serviceUrl) << "\n";
    out << messages::kStatusLastExchange;
    if (r.lastExchange) {
        out << Readable(r.lastExchange->time) << " " << r.lastExchange->type << ", "
            << StatusWord(r.lastExchange->status)
            << (r.lastExchange->reason.empty() ? "" : ": " + r.lastExchange->reason) << "\n";
    } else {
        out << messages::kStatusNone << "\n";
    }
    out << messages::kStatusLastSuccess << Readable(r.lastSuccess, messages::kStatusNone) << "\n";
    out << messages::kStatusNextCheck << Readable(r.nextCheck, messages::kStatusAtNextTick) << "\n";
    out << messages::kStatusPending
        << messages::StatusPendingSales(r.pending.sales, r.pending.cancellations);
    if (r.pending.oldest) out << messages::StatusOldestPending(IsoDate(*r.pending.oldest));
    out << "\n";
    out << messages::kStatusFailingLabel;
    if (r.failing.sales == 0) {
        out << messages::kStatusNoFailing << "\n";
    } else {
        out << messages::SalesFailing(r.failing.sales,
                                      r.failing.oldest ? IsoDate(*r.failing.oldest) : "")
            << "\n";
    }
    out << messages::kStatusLast24h;
    if (r.exchanges24h.empty()) out << messages::kStatusNoExchanges;
    bool first = true;
    for (const ExchangeCount& c : r.exchanges24h) {
        out << (first ? "" : ", ") << c.type << " " << StatusWord(c.status) << " x" << c.count;
        first = false;
    }
    out << "\n";
    out << messages::kStatusLastError;
    if (!r.errorLogProblem.empty()) {
        out << messages::kStatusUnknown << r.errorLogProblem << "\n";
    } else if (r.lastError) {
        out << Readable(r.lastError->time) << " " << r.lastError->routine << ": "
            << r.lastError->message << "\n";
    } else {
        out << messages::kStatusNone << "\n";
    }
    out << messages::kStatusState << StateText(r) << "\n";
    return out.str();
}

int RunStatusCommand(const ProgramOptions& options, const Clock& clock, std::ostream& out,
                     std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::is_directory(options.dir, ec)) {
        return NoReport(options, out, err, StateName(kStatusSettings),
                        messages::NoSuchFolder(platform::PathText(options.dir)), kStatusSettings);
    }
    TDM1 dm;
    const std::filesystem::path iniFile = options.dir / "arquivo.ini";
    const DatabaseSettings settings = ReadDatabaseSettings(iniFile);
    const std::string file = platform::PathText(iniFile);
    try {
        db::ConnectionParams& params = dm.ZConnection1.Params();
        params.host = settings.host;
        params.database = settings.nome;
        params.user = settings.login;
        params.password = settings.senha;
        params.port = ParsePort(settings.porta);
        dm.ZConnection1.Open();
    } catch (const std::exception& e) {
        // The same reason the connection alert gives beneath its first line.
        const ConnectionFailure failure = DescribeConnectionFailure(iniFile, settings, e.what());
        return failure.configurationError
                   ? NoReport(options, out, err, StateName(kStatusSettings),
                              messages::StatusNoDatabase(file, failure.reason), kStatusSettings)
                   : NoReport(options, out, err, StateName(kStatusNoDatabase),
                              messages::StatusNoDatabase(file, failure.reason), kStatusNoDatabase);
    }
    StatusReport report;
    try {
        // Both shells write their error log under this name.
        report = ReadStatusReport(dm, options.dir / "scanntech-monitor.log", clock.Now());
    } catch (const db::DatabaseError& e) {
        return NoReport(options, out, err, StateName(kStatusNoDatabase),
                        messages::StatusDatabaseFailed(e.what()), kStatusNoDatabase);
    } catch (const std::exception& e) {
        return NoReport(options, out, err, StateName(kStatusNoDatabase),
                        messages::StatusUnreadable(e.what()), kStatusNoDatabase);
    }
    // The report goes out all the same; its state (and so the exit status) says degraded.
    if (!report.errorLogProblem.empty()) err << report.errorLogProblem << "\n";
    out << (options.json ? StatusJson(report) + "\n" : StatusText(report));
    return StatusOf(report);
}

}  // namespace monitor
