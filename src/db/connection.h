// The libpq layer's connection: opening, statements, pipelined round trips and its errors.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/server_text.h"

namespace monitor::db {

/** Any failure reported by the database server or by libpq. */
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** The session broke while statements were under way: whether they took effect is unknown.
 *  The next statement opens a new session. */
class SessionLostError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

/** The server refused text it could not convert to the database's encoding; nothing ran. */
class UntranslatableTextError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

/** No session could be opened: the server is down, refuses the store's database or is out of
 *  reach. Nothing was run. */
class ConnectFailedError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

struct ConnectionParams {
    std::string host;
    int port = 5432;
    std::string database;
    std::string user;
    std::string password;
    std::string applicationName;  // empty: libpq's default
};

/** An owned PGresult. */
class Result {
  public:
    Result() = default;
    explicit Result(PGresult* res) noexcept : res_(res) {}
    PGresult* get() const noexcept { return res_.get(); }
    explicit operator bool() const noexcept { return res_ != nullptr; }

  private:
    struct Clear {
        void operator()(PGresult* r) const noexcept { PQclear(r); }
    };
    std::unique_ptr<PGresult, Clear> res_;
};

/** One parameter value in libpq's text form; nullopt is SQL null. */
using ParamValue = std::optional<std::string>;

/** A prepared statement to run with its parameters; the texts must outlive the call. */
struct PreparedCall {
    const std::string* name;
    const std::string* sql;
    std::vector<ParamValue> params;
    /** A selection: it writes nothing, so running it again on a new session is harmless. */
    bool selection = false;
};

/** A PostgreSQL session that every statement commits on its own (no explicit transactions).
 *
 *  A session that the server dropped (a restart, pg_terminate_backend) heals where nothing can
 *  be run twice: a round trip that finds the session gone before sending anything opens a new
 *  one and runs there, and a round trip of selections only that loses its session on the way
 *  runs once more on a new one. A round trip that may have written fails with
 *  SessionLostError and is never replayed; the next statement opens a new session and
 *  prepares its statements again. Text is UTF-8 on the monitor's side whatever the database's
 *  encoding (ServerText): statements, parameters, values read and the server's messages cross
 *  here, and nowhere else. Connections carry a connect time-out and TCP keep-alives so
 *  that a vanished server is noticed in seconds, and ask the server for keep-alives on its side
 *  so that a vanished monitor's session (and its lock) ends in seconds too. */
class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionParams& Params() noexcept { return params_; }
    const ConnectionParams& Params() const noexcept { return params_; }

    void Open();
    void Close() noexcept;
    /** Open() was called and Close() was not: statements may run (reconnecting if need be). */
    bool Connected() const noexcept { return wanted_; }
    /** Counts the physical sessions opened so far. */
    std::uint64_t SessionCount() const noexcept { return sessions_; }
    /** The server process of the current session, 0 without one. */
    int BackendPid() const noexcept;
    /** Whether the current session is known to have ended (the server said goodbye, the socket
     *  closed) while idle; the next statement opens a new one. Looks at what has arrived
     *  without sending anything. */
    bool SessionEnded() noexcept;

    /** The conversion of the current (or last) session's text. */
    const ServerText& Text() const noexcept { return text_; }
    /** The server's encoding as the last session reported it; empty before any. */
    const std::string& ServerEncoding() const noexcept { return serverEncoding_; }

    /** Runs a statement prepared once per session under `name`; a `selection` that loses its
     *  session on the way runs once more on a new one. */
    Result ExecPrepared(const std::string& name, const std::string& sql,
                        const std::vector<ParamValue>& params, bool selection = false);
    /** Runs the statements in one round trip (libpq's pipeline mode) and in one transaction,
     *  preparing those new to the session on the way, and returns their results in order. Each
     *  statement still counts as one. The first failure is raised with its server message: the
     *  statements after it are not run and what those before it did is undone. A session that
     *  breaks on the way fails the call with SessionLostError, unless every statement is a
     *  selection: those run once more on a new session. */
    std::vector<Result> ExecPreparedTogether(const std::vector<PreparedCall>& calls);
    /** Runs plain SQL without parameters, several statements allowed: the set-up SQL of the tests
     *  and the benchmarks. The monitor's own statements go through Query. */
    Result Exec(const std::string& sql);

    /** Statements run over this connection since it was created. */
    std::uint64_t StatementCount() const noexcept { return statements_; }
    /** Round trips made for them: statements run together count once. */
    std::uint64_t RoundTripCount() const noexcept { return roundTrips_; }

  private:
    void Connect();
    void EnsureSession();
    bool DroppedWhileIdle() noexcept;
    Result ExecPreparedHealing(const std::string& name, const std::string& sql,
                               const std::vector<ParamValue>& params, bool selection, bool fit);
    Result ExecPreparedOnce(const std::string& name, const std::string& sql,
                            const std::vector<ParamValue>& params, bool fit);
    std::vector<Result> ExecPreparedTogetherHealing(const std::vector<PreparedCall>& calls,
                                                    bool fit);
    std::vector<Result> ExecPreparedTogetherOnce(const std::vector<PreparedCall>& calls, bool fit);
    /** Text going out: fitted to ASCII first when `fit`, then to the session's encoding. */
    std::string Outgoing(std::string_view utf8, bool fit) const;
    std::vector<std::string> Outgoing(const std::vector<ParamValue>& params, bool fit) const;
    /** The failure of `res` (or of the connection) as UTF-8. */
    std::string FailureMessage(const PGresult* res, const char* what) const;
    /** Takes the server's encoding from the session just opened and asks for its conversion. */
    void FollowServerEncoding();
    /** The result, or its failure raised (SessionLostError when the session went with it). */
    Result Check(PGresult* res, const char* what);
    void LeavePipeline() noexcept;
    [[noreturn]] void FailTogether(const std::string& message, bool untranslatable);

    ConnectionParams params_;
    PGconn* conn_ = nullptr;
    bool wanted_ = false;
    std::uint64_t sessions_ = 0;
    std::uint64_t statements_ = 0;
    std::uint64_t roundTrips_ = 0;
    std::unordered_set<std::string> prepared_;
    ServerText text_;
    std::string serverEncoding_;
};

}  // namespace monitor::db
