#include "app/status_report.h"

#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/date_time.h"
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
    return status == 0 ? std::string("no answer") : "status " + std::to_string(status);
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
    r.lastSuccess = exchanges.NewestSuccess();
    r.exchanges24h = exchanges.CountsSince(AddSeconds(now, -kSecondsPerDay));
    r.pending = upload::CountPending(dm);
    try {
        r.lastError = LastErrorLogEntry(errorLog);
    } catch (const std::exception& e) {
        r.errorLogProblem = e.what();
    }
    return r;
}

std::string DegradedReason(const StatusReport& r) {
    if (r.lastExchange && r.lastExchange->status == 0) return "the newest exchange got no answer";
    if (r.lastExchange && r.lastExchange->status >= 300 && r.lastExchange->status < 400 &&
        !r.lastExchange->reason.empty()) {
        return "the newest exchange was redirected elsewhere and not followed";
    }
    if (r.lastExchange && r.lastExchange->status >= 400) {
        return "the newest exchange was answered with status " +
               std::to_string(r.lastExchange->status);
    }
    if (!r.errorLogProblem.empty()) return "the error log cannot be read";
    // The log has whole seconds; a success within the same second counts as later.
    if (r.lastError && (!r.lastSuccess || ToMilliseconds(r.lastError->time) / kMsPerSecond >
                                              ToMilliseconds(*r.lastSuccess) / kMsPerSecond)) {
        return "an error was logged after the last successful exchange";
    }
    return {};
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
    Json counts = Json::array();
    for (const ExchangeCount& c : r.exchanges24h) {
        counts.push_back({{"type", c.type}, {"status", c.status}, {"count", c.count}});
    }
    j["exchanges_24h"] = counts;
    j["last_error"] = r.lastError ? Json{{"time", IsoTime(r.lastError->time)},
                                         {"routine", r.lastError->routine},
                                         {"message", r.lastError->message}}
                                  : Json(nullptr);
    // Invalid UTF-8 from the database or the log is replaced rather than failing the report.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string StatusText(const StatusReport& r) {
    std::ostringstream out;
    out << r.company << "\n";
    out << "Scanntech service:  " << (r.serviceUrl.empty() ? "(not set)" : r.serviceUrl) << "\n";
    out << "Last exchange:      ";
    if (r.lastExchange) {
        out << Readable(r.lastExchange->time) << " " << r.lastExchange->type << ", "
            << StatusWord(r.lastExchange->status)
            << (r.lastExchange->reason.empty() ? "" : ": " + r.lastExchange->reason) << "\n";
    } else {
        out << "none\n";
    }
    out << "Last success:       " << Readable(r.lastSuccess, "none") << "\n";
    out << "Next check:         " << Readable(r.nextCheck, "at the next tick") << "\n";
    out << "Pending:            " << r.pending.sales << " sales, " << r.pending.cancellations
        << " of them cancellations";
    if (r.pending.oldest) out << "; the oldest of " << IsoDate(*r.pending.oldest);
    out << "\n";
    out << "Last 24 hours:      ";
    if (r.exchanges24h.empty()) out << "no exchanges";
    bool first = true;
    for (const ExchangeCount& c : r.exchanges24h) {
        out << (first ? "" : ", ") << c.type << " " << StatusWord(c.status) << " x" << c.count;
        first = false;
    }
    out << "\n";
    out << "Last error:         ";
    if (!r.errorLogProblem.empty()) {
        out << "unknown. " << r.errorLogProblem << "\n";
    } else if (r.lastError) {
        out << Readable(r.lastError->time) << " " << r.lastError->routine << ": "
            << r.lastError->message << "\n";
    } else {
        out << "none\n";
    }
    const std::string degraded = DegradedReason(r);
    out << "State:              " << (degraded.empty() ? "healthy" : "degraded: " + degraded)
        << "\n";
    return out.str();
}

int RunStatusCommand(const ProgramOptions& options, const Clock& clock, std::ostream& out,
                     std::ostream& err) {
    TDM1 dm;
    const std::filesystem::path iniFile = options.dir / "arquivo.ini";
    const DatabaseSettings settings = ReadDatabaseSettings(iniFile);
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
        err << "Cannot reach the store's database with " << platform::PathText(iniFile) << ": "
            << DescribeConnectionFailure(iniFile, settings, e.what()).reason << "\n";
        return kStatusNoDatabase;
    }
    StatusReport report;
    try {
        // Both shells write their error log under this name.
        report = ReadStatusReport(dm, options.dir / "scanntech-monitor.log", clock.Now());
    } catch (const db::DatabaseError& e) {
        err << "The store's database failed while its state was read: " << e.what() << "\n";
        return kStatusNoDatabase;
    } catch (const std::exception& e) {
        err << "Cannot make sense of the store's state: " << e.what() << "\n";
        return kStatusNoDatabase;
    }
    // The report goes out all the same; its state (and so the exit status) says degraded.
    if (!report.errorLogProblem.empty()) err << report.errorLogProblem << "\n";
    out << (options.json ? StatusJson(report) + "\n" : StatusText(report));
    return DegradedReason(report).empty() ? kStatusHealthy : kStatusDegraded;
}

}  // namespace monitor
