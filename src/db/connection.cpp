#include "db/connection.h"

#include <string_view>

#include "common/cp1252.h"
#include "common/platform.h"
#include "common/text.h"

namespace monitor::db {
namespace {

// libpq's messages end in a line break.
std::string TrimMessage(const char* message) {
    const std::string_view text = TrimEnd(message != nullptr ? message : "", " \n");
    return text.empty() ? "unknown database error" : std::string(text);
}

// The server could not convert text of the statement into the database's encoding.
bool Untranslatable(const PGresult* res) noexcept {
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr) return false;
    const std::string_view code(state);
    return code == "22P05" || code == "22021";
}

// The server's side of the keep-alives: a peer silent for 5 s is probed every 2 s and given up
// after 3 probes. Sessions over a local socket ignore them.
constexpr const char* kServerKeepalives =
    "-c tcp_keepalives_idle=5 -c tcp_keepalives_interval=2 -c tcp_keepalives_count=3";

bool Succeeded(const PGresult* res) noexcept {
    const ExecStatusType status = res != nullptr ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

Connection::~Connection() {
    Close();
}

void Connection::Open() {
    Close();
    wanted_ = true;
    try {
        Connect();
    } catch (...) {
        wanted_ = false;
        throw;
    }
}

void Connection::Close() noexcept {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    wanted_ = false;
    prepared_.clear();
}

int Connection::BackendPid() const noexcept {
    return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK ? PQbackendPID(conn_) : 0;
}

bool Connection::SessionEnded() noexcept {
    if (!wanted_) return false;
    return conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK || DroppedWhileIdle();
}

void Connection::Connect() {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();

    const std::string port = std::to_string(params_.port);
    // Keep-alives: a vanished server is noticed within about 5 + 2 * 3 seconds of silence. The
    // server is asked for the same on its side of the session: the monitor's lock lives as long
    // as its session, and a monitor whose computer lost power would otherwise keep the store
    // locked until the server's own keep-alive gives up (two hours by default).
    // No GSSAPI encryption: the store's server takes passwords, and asking for it first would
    // look for Kerberos credentials at every connection (and keep the Kerberos libraries in
    // memory for the life of the program).
    std::vector<const char*> keys = {"host",
                                     "port",
                                     "dbname",
                                     "user",
                                     "password",
                                     "connect_timeout",
                                     "keepalives",
                                     "keepalives_idle",
                                     "keepalives_interval",
                                     "keepalives_count",
                                     "options",
                                     "client_encoding",
                                     "gssencmode"};
    std::vector<const char*> values = {params_.host.c_str(),
                                       port.c_str(),
                                       params_.database.c_str(),
                                       params_.user.c_str(),
                                       params_.password.c_str(),
                                       "5",
                                       "1",
                                       "5",
                                       "2",
                                       "3",
                                       kServerKeepalives,
                                       text_.ClientEncoding(),
                                       "disable"};
    if (!params_.applicationName.empty()) {
        keys.push_back("application_name");
        values.push_back(params_.applicationName.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (conn_ == nullptr) throw DatabaseError("out of memory while connecting");
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string message = SanitizeUtf8(TrimMessage(PQerrorMessage(conn_)));
        PQfinish(conn_);
        conn_ = nullptr;
        throw ConnectFailedError(message);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    ++sessions_;
    FollowServerEncoding();
}

void Connection::FollowServerEncoding() {
    // The session starts with the conversion of the last one, right unless the database changed.
    const char* reported = PQparameterStatus(conn_, "server_encoding");
    serverEncoding_ = reported != nullptr ? reported : "";
    const ServerText text = ServerText::For(serverEncoding_);
    const char* client = PQparameterStatus(conn_, "client_encoding");
    const bool asked = client != nullptr && std::string_view(client) == text.ClientEncoding();
    if (!asked && PQsetClientEncoding(conn_, text.ClientEncoding()) != 0) {
        const std::string message = FailureMessage(nullptr, "client_encoding");
        PQfinish(conn_);
        conn_ = nullptr;
        throw DatabaseError(message);
    }
    text_ = text;
}

std::string Connection::FailureMessage(const PGresult* res, const char* what) const {
    std::string message = text_.FromServer(
        TrimMessage(res != nullptr ? PQresultErrorMessage(res) : PQerrorMessage(conn_)));
    if (message == "unknown database error") message = std::string(what) + " failed";
    return message;
}

std::string Connection::Outgoing(std::string_view utf8, bool fit) const {
    return fit ? text_.ToServer(FitToAscii(utf8)) : text_.ToServer(utf8);
}

std::vector<std::string> Connection::Outgoing(const std::vector<ParamValue>& params,
                                              bool fit) const {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const ParamValue& p : params) texts.push_back(p ? Outgoing(*p, fit) : std::string());
    return texts;
}

void Connection::EnsureSession() {
    if (!wanted_) throw DatabaseError("the connection is not open");
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK || DroppedWhileIdle()) Connect();
}

bool Connection::DroppedWhileIdle() noexcept {
    // We never LISTEN, so an idle session receives little: mostly the server's goodbye (a
    // restart, pg_terminate_backend) and the closed socket. Nothing of ours was sent on it, so
    // the statement can go to a new session instead. Anything else that came is read and kept.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
    while (platform::SocketHasInput(PQsocket(conn_))) {
        if (PQconsumeInput(conn_) == 0) return true;
    }
    return PQstatus(conn_) != CONNECTION_OK;
}

Result Connection::Check(PGresult* raw, const char* what) {
    Result res(raw);
    if (Succeeded(res.get())) return res;
    const std::string message = FailureMessage(res.get(), what);
    if (PQstatus(conn_) != CONNECTION_OK) throw SessionLostError(message);
    if (Untranslatable(res.get())) throw UntranslatableTextError(message);
    throw DatabaseError(message);
}

Result Connection::ExecPrepared(const std::string& name, const std::string& sql,
                                const std::vector<ParamValue>& params, bool selection) {
    try {
        return ExecPreparedHealing(name, sql, params, selection, false);
    } catch (const UntranslatableTextError&) {
        // Refused before it ran, so nothing was written: once more with what the server holds.
        if (!text_.FitsOnRetry()) throw;
        return ExecPreparedHealing(name, sql, params, selection, true);
    }
}

Result Connection::ExecPreparedHealing(const std::string& name, const std::string& sql,
                                       const std::vector<ParamValue>& params, bool selection,
                                       bool fit) {
    try {
        return ExecPreparedOnce(name, sql, params, fit);
    } catch (const SessionLostError&) {
        if (!selection) throw;  // it may have written: never run twice
        return ExecPreparedOnce(name, sql, params, fit);
    }
}

Result Connection::ExecPreparedOnce(const std::string& name, const std::string& sql,
                                    const std::vector<ParamValue>& params, bool fit) {
    EnsureSession();
    if (!prepared_.contains(name)) {
        try {
            Check(PQprepare(conn_, name.c_str(), Outgoing(sql, fit).c_str(), 0, nullptr),
                  "prepare");
        } catch (const SessionLostError&) {
            // The statement itself was not sent: it runs on a new session.
            EnsureSession();
            Check(PQprepare(conn_, name.c_str(), Outgoing(sql, fit).c_str(), 0, nullptr),
                  "prepare");
        }
        prepared_.insert(name);
    }
    const std::vector<std::string> texts = Outgoing(params, fit);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i] ? texts[i].c_str() : nullptr);
    }
    ++statements_;
    ++roundTrips_;
    return Check(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                                nullptr, nullptr, 0),
                 "statement");
}

std::vector<Result> Connection::ExecPreparedTogether(const std::vector<PreparedCall>& calls) {
    try {
        return ExecPreparedTogetherHealing(calls, false);
    } catch (const UntranslatableTextError&) {
        // The one transaction was undone: all of it once more with what the server holds.
        if (!text_.FitsOnRetry()) throw;
        return ExecPreparedTogetherHealing(calls, true);
    }
}

std::vector<Result> Connection::ExecPreparedTogetherHealing(const std::vector<PreparedCall>& calls,
                                                            bool fit) {
    try {
        return ExecPreparedTogetherOnce(calls, fit);
    } catch (const SessionLostError&) {
        for (const PreparedCall& call : calls) {
            if (!call.selection) throw;  // it may have written: never run twice
        }
        return ExecPreparedTogetherOnce(calls, fit);
    }
}

std::vector<Result> Connection::ExecPreparedTogetherOnce(const std::vector<PreparedCall>& calls,
                                                         bool fit) {
    if (calls.empty()) return {};
    EnsureSession();
    if (PQenterPipelineMode(conn_) != 1) {
        throw DatabaseError(FailureMessage(nullptr, "pipeline"));
    }

    // Everything goes out before the one sync: the prepares of statements new to the session,
    // each ahead of its first run.
    struct Sent {
        std::size_t call;
        bool prepare;
    };
    std::vector<Sent> sent;
    std::unordered_set<std::string> preparing;
    bool queued = true;
    for (std::size_t i = 0; queued && i < calls.size(); ++i) {
        const PreparedCall& call = calls[i];
        if (!prepared_.contains(*call.name) && preparing.insert(*call.name).second) {
            queued = PQsendPrepare(conn_, call.name->c_str(), Outgoing(*call.sql, fit).c_str(), 0,
                                   nullptr) == 1;
            if (!queued) break;
            sent.push_back({i, true});
        }
        const std::vector<std::string> texts = Outgoing(call.params, fit);
        std::vector<const char*> values;
        values.reserve(call.params.size());
        for (std::size_t k = 0; k < call.params.size(); ++k) {
            values.push_back(call.params[k] ? texts[k].c_str() : nullptr);
        }
        ++statements_;
        queued = PQsendQueryPrepared(conn_, call.name->c_str(), static_cast<int>(values.size()),
                                     values.data(), nullptr, nullptr, 0) == 1;
        if (queued) sent.push_back({i, false});
    }
    ++roundTrips_;
    if (queued) queued = PQpipelineSync(conn_) == 1;
    if (!queued) {
        // Without the sync nothing was committed.
        const std::string message = FailureMessage(nullptr, "statement");
        LeavePipeline();
        FailTogether(message, false);
    }

    // One result per command, each followed by a null; after a failure the server skips the
    // rest up to the sync, and libpq reports those as aborted.
    std::vector<Result> results(calls.size());
    std::optional<std::string> failure;
    bool untranslatable = false;
    for (const Sent& s : sent) {
        Result res(PQgetResult(conn_));
        if (!res) {  // the session is gone
            if (!failure) failure = FailureMessage(nullptr, "statement");
            break;
        }
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
        if (Succeeded(res.get())) {
            if (s.prepare) {
                prepared_.insert(*calls[s.call].name);
            } else {
                results[s.call] = std::move(res);
            }
        } else if (!failure) {
            failure = FailureMessage(res.get(), s.prepare ? "prepare" : "statement");
            untranslatable = Untranslatable(res.get());
        }
    }
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQgetResult(conn_));  // the sync
    LeavePipeline();
    if (failure) FailTogether(*failure, untranslatable);
    return results;
}

void Connection::FailTogether(const std::string& message, bool untranslatable) {
    // A session given up on the way (by the server, or by LeavePipeline) may have committed.
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) throw SessionLostError(message);
    if (untranslatable) throw UntranslatableTextError(message);
    throw DatabaseError(message);
}

void Connection::LeavePipeline() noexcept {
    if (conn_ == nullptr || PQexitPipelineMode(conn_) == 1) return;
    // Results still pending (or a lost session): start afresh on the next statement.
    PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
}

Result Connection::Exec(const std::string& sql) {
    EnsureSession();
    ++statements_;
    ++roundTrips_;
    return Check(PQexec(conn_, Outgoing(sql, false).c_str()), "statement");
}

}  // namespace monitor::db
