/*
 * Gives each test its own PostgreSQL database on the private cluster, found through environment
 * variables, and offers helpers that run SQL on it. One set of helpers goes through the monitor's
 * db::Connection as postgres; the other goes through a bare libpq session that encodes text the
 * way the point-of-sale does. Every helper call opens its own connection and closes it when done,
 * so no session outlives the call.
 */
#include "support/test_database.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "common/cp1252.h"
#include "common/platform.h"
#include "support/temp_dir.h"

namespace monitor::testing {
namespace {

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable set to the empty string is treated as unset.
    return v != nullptr && *v != '\0' ? v : fallback;
}

std::string RequireEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: run the tests through ./scripts/test, which starts "
                                 "the private PostgreSQL server (or source scripts/lib/common.sh "
                                 "and run pg_start)");
    }
    return v;
}

// Every helper connection logs in as postgres, using the password from MONITOR_PGPASSWORD.
db::ConnectionParams ParamsFor(const std::string& database) {
    db::ConnectionParams p;
    p.host = TestDatabase::Host();
    p.port = TestDatabase::Port();
    p.database = database;
    p.user = "postgres";
    p.password = TestDatabase::Password();
    return p;
}

void ExecOn(const std::string& database, const std::string& sql) {
    db::Connection c;
    c.Params() = ParamsFor(database);
    c.Open();
    c.Exec(sql);
}

/** A bare libpq session as the point-of-sale opens its own: client_encoding WIN1252 where the
 *  server can take it (SQL_ASCII and WIN1252 databases), UTF8 elsewhere (PostgreSQL converts
 *  WIN1252 only to and from UTF8). Either way its text is Windows-1252 on this side. */
class PointOfSaleSession {
  public:
    explicit PointOfSaleSession(const db::ConnectionParams& p) {
        const std::string port = std::to_string(p.port);
        const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding",
                              nullptr};
        const char* values[] = {p.host.c_str(), port.c_str(),       p.database.c_str(),
                                p.user.c_str(), p.password.c_str(), "UTF8",
                                nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) Fail(PQerrorMessage(conn_));
        const std::string server = PQparameterStatus(conn_, "server_encoding");
        if (server == "SQL_ASCII" || server == "WIN1252") {
            if (PQsetClientEncoding(conn_, "WIN1252") != 0) Fail(PQerrorMessage(conn_));
            bytes_ = true;
        }
    }
    ~PointOfSaleSession() { PQfinish(conn_); }
    PointOfSaleSession(const PointOfSaleSession&) = delete;
    PointOfSaleSession& operator=(const PointOfSaleSession&) = delete;

    db::Result Exec(const std::string& utf8Sql) {
        // In WIN1252 mode the SQL is converted to Windows-1252 bytes before sending; in UTF8 mode
        // the UTF-8 text is sent as it is.
        db::Result r(PQexec(conn_, (bytes_ ? Utf8ToCp1252(utf8Sql) : utf8Sql).c_str()));
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            Fail(PQresultErrorMessage(r.get()));
        }
        return r;
    }

    /** A value of a result of Exec as Windows-1252 bytes. */
    std::string Text(const char* value) const {
        // In UTF8 mode the server returns UTF-8, which is converted here so that both modes return
        // Windows-1252.
        return bytes_ ? std::string(value) : Utf8ToCp1252(value);
    }

  private:
    [[noreturn]] void Fail(const char* message) {
        const std::string text = message != nullptr ? message : "";
        // The connection is finished before throwing, and conn_ is set to nullptr.
        PQfinish(conn_);
        conn_ = nullptr;
        throw std::runtime_error("point-of-sale session: " +
                                 (bytes_ ? Cp1252ToUtf8(text) : SanitizeUtf8(text)));
    }
    PGconn* conn_ = nullptr;
    bool bytes_ = false;
};

}  // namespace

std::string TestDatabase::Host() {
    return Env("MONITOR_PGHOST", "127.0.0.1");
}
int TestDatabase::Port() {
    return std::stoi(RequireEnv("MONITOR_PGPORT"));
}
std::string TestDatabase::Password() {
    return RequireEnv("MONITOR_PGPASSWORD");
}
std::filesystem::path TestDatabase::SourceDir() {
    return Env("MONITOR_SOURCE_DIR", MONITOR_DEFAULT_SOURCE_DIR);
}

void AdminExec(const std::string& sql) {
    ExecOn("postgres", sql);
}

TestDatabase::TestDatabase(bool withSample) {
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter keeps names apart across parallel test processes
    // and across several databases in one test.
    name_ = "test_" + std::to_string(platform::ProcessId()) + "_" + std::to_string(++counter);
    const std::string templ = Env("MONITOR_PGTEMPLATE", "monitor_template");
    // Cloning the template that the test command prepared avoids loading the schema for every
    // test.
    AdminExec("CREATE DATABASE " + name_ + " TEMPLATE " + templ);
    if (withSample) Exec(ReadFile(SourceDir() / "db" / "sample.sql"));
}

TestDatabase::TestDatabase(SchemaOnly) {
    static std::atomic<int> counter{0};
    name_ = "schema_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    AdminExec("CREATE DATABASE " + name_);
    Exec(ReadFile(SourceDir() / "db" / "schema.sql"));
}

TestDatabase::TestDatabase(const Encoded& encoded) {
    static std::atomic<int> counter{0};
    name_ = "encoded_" + std::to_string(platform::ProcessId()) + "_" + std::to_string(++counter);
    // template0 is used because a new database may take its own encoding and locale only when
    // cloned from it.
    AdminExec("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING '" + encoded.encoding +
              "' LC_COLLATE 'C' LC_CTYPE 'C'");
    Exec(ReadFile(SourceDir() / "db" / "schema.sql"));
    // The sample goes through the point-of-sale session, so its non-ASCII text is stored as the
    // point-of-sale would store it.
    if (encoded.withSample) PointOfSaleExec(ReadFile(SourceDir() / "db" / "sample.sql"));
}

void TestDatabase::PointOfSaleExec(const std::string& utf8Sql) const {
    PointOfSaleSession(Params()).Exec(utf8Sql);
}

std::string TestDatabase::PointOfSaleScalar(const std::string& sql) const {
    PointOfSaleSession session(Params());
    const db::Result r = session.Exec(sql);
    // Returns "" when there is no row or the value is null.
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return "";
    return session.Text(PQgetvalue(r.get(), 0, 0));
}

TestDatabase::~TestDatabase() {
    try {
        // WITH (FORCE) ends sessions still connected to the database, such as those a test left
        // open, so the drop can proceed.
        AdminExec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
        // A database left behind goes with the private cluster.
    }
}

db::ConnectionParams TestDatabase::Params() const {
    return ParamsFor(name_);
}

void TestDatabase::Exec(const std::string& sql) const {
    ExecOn(name_, sql);
}

std::string TestDatabase::Scalar(const std::string& sql) const {
    db::Connection c;
    c.Params() = Params();
    c.Open();
    db::Result r = c.Exec(sql);
    // Returns "" when there is no row or the value is null; otherwise the value is returned as
    // text.
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return "";
    return PQgetvalue(r.get(), 0, 0);
}

void TestDatabase::WriteSettingsFile(const std::filesystem::path& dir) const {
    // Writes the layout that ConectarBanco reads, with CRLF line endings: host and database name
    // under [bd], and login, password and port under [dadosbanco]. The tests that edit the porta
    // line depend on it ending with CRLF.
    WriteFile(dir / "arquivo.ini", "[bd]\r\nhost=" + Host() + "\r\nnome=" + name_ +
                                       "\r\n[dadosbanco]\r\nlogin=postgres\r\nsenha=" + Password() +
                                       "\r\nporta=" + std::to_string(Port()) + "\r\n");
}

}  // namespace monitor::testing
