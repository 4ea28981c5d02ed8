// The pending-upload pass over 5,000 sales, against its floor measured in the same run.
//
// Run it on a Release build without sanitizers, with a private PostgreSQL server:
//
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMONITOR_GUI=OFF
//         -DMONITOR_TESTS=OFF                                          (one line)
//   cmake --build build-release -j2 --target bench_upload
//   source scripts/lib/common.sh; pg_start
//   build-release/bench/upload/bench_upload [rounds [sales]]
//   pg_stop
//
// It needs MONITOR_PGHOST, MONITOR_PGPORT and MONITOR_PGPASSWORD (pg_start exports them),
// creates a database of its own from db/schema.sql with the tests' database helper
// (tests/support/test_database.h) and drops it at the end. The service is the
// in-process sandbox server on loopback, answering 200 to every movement. It exits with 1 when
// a sale ended unflagged or the service did not receive exactly the movements the pending rows
// called for.
//
// Each round clears the sent flags and runs the pass as the monitoring cycle runs it: the pending
// selection of the main data module, then for every sale it lists (once, though a sale with two
// payments is listed twice: SendEachPendingSale) SendPendingSale, MarcaVendaScanntech,
// MarcaVendaNaoEnviada and ProcessaVenda with the marks sent along with the first reads. The
// pass is timed in chunks of sales; after each chunk its floors are measured on the same machine
// state and on the same sales, put back as the pass found them (sent flags clear): the very
// statements the pass runs for a sale (the Scanntech data module's SQL, the same parameters),
// through bare libpq on one connection, prepared once and sent in pipeline mode, and per sale one
// POST of the body the pass posted for it, through bare libcurl on one kept-alive connection:
//   - same trips: the marks and the reads in one round trip, the POST, then the log row and the
//     flag in a second round trip, as the pass goes;
//   - one trip: a sale's marks and reads go with the previous sale's log row and flag, so that
//     each sale costs one database round trip and its POST (a design the pass could take).
// For reference it also shows what a POST costs on a fresh connection each (what the client's
// connection reuse saves).

#include <curl/curl.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/text.h"
#include "db/connection.h"
#include "db/query.h"
#include "http/curl_easy.h"
#include "sandbox/sandbox_server.h"
#include "scanntech/scanntech_module.h"
#include "scanntech/scanntech_queries.h"
#include "store/dm1.h"
#include "support/test_database.h"
#include "upload/pending_pass.h"
#include "upload/sale_upload.h"

namespace {

using namespace monitor;
using SteadyClock = std::chrono::steady_clock;

// The store's sales: 5,000 unless the command line says otherwise.
int gSales = 5000;

std::string Scalar(db::Connection& c, const std::string& sql) {
    db::Result r = c.Exec(sql);
    return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
}

// The sales (5,000 by default) of four registers, emitted within the last 50 days, all of a valid
// status; a third of them with a second payment (so listed twice), three to six lines each.
std::string FillSql(const std::string& baseUrl) {
    return R"(
INSERT INTO config_scanntech (usuario, senha, idempresa, idlocal, urlbase, urlvendas,
                              dataenviartudo)
VALUES ('loja', 'segredo', '10', '2', ')" +
           baseUrl + R"(',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos',
        current_date - 90);
INSERT INTO modeloserie VALUES (65, '65', '1');
INSERT INTO caixa (codcaixa, numerocaixa, codmodeloserie)
SELECT c, lpad(c::text, 4, '0'), 65 FROM generate_series(1, 4) c;
INSERT INTO cliente VALUES (1, 'Cliente', '123.456.789-09');
INSERT INTO produto SELECT p, 'Produto ' || p FROM generate_series(1, 200) p;
INSERT INTO formapagamento VALUES
    (1, 'Dinheiro'), (2, 'Cartão de Crédito'), (3, 'Cartão de Débito'), (4, 'PIX');
INSERT INTO venda (codvenda, codcaixa, codcliente, codmodeloserie, dataemisao, datasaida,
                   horasaida, numeronf, valortotalnf, cnpjcpf, scanntech_promocaoativa,
                   scanntech_enviado, scanntech_cancelamento)
SELECT i, 1 + i % 4, CASE WHEN i % 5 = 0 THEN 1 END, 65, current_date - 1 - i % 50,
       current_date - 1 - i % 50, lpad((i % 24)::text, 2, '0') || ':' || lpad((i % 60)::text, 2, '0'),
       100000 + i, 30, NULL, true, false, false
  FROM generate_series(1, )" +
           std::to_string(gSales) + R"() i;
INSERT INTO nfce (codvenda, status)
SELECT codvenda, (ARRAY['Transmitida', 'Contingência', 'Fechado'])[1 + codvenda % 3] FROM venda;
INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado)
SELECT codvenda, 1 + codvenda % 4, 25, 0, false FROM venda
UNION ALL
SELECT codvenda, 1, 5.5, 0.5, false FROM venda WHERE codvenda % 3 = 0;
INSERT INTO produtovenda (codvenda, sequencia, codproduto, codigobarra, quantidade,
                          valorunitario, valortotal, desconto, acrescimo, descontoitem,
                          acrescimoitem, valorfrete, statusatualizado)
SELECT v.codvenda, s, 1 + (v.codvenda * 7 + s) % 200,
       CASE WHEN s = 3 THEN '' ELSE '789' || lpad(((v.codvenda * 7 + s) % 200)::text, 10, '0') END,
       1 + s % 3, 4.5, 4.5 * (1 + s % 3), CASE WHEN s = 1 THEN 0.1 ELSE 0 END, 0,
       CASE WHEN s = 2 THEN 0.5 ELSE 0 END, 0, CASE WHEN s = 4 THEN 1.25 ELSE 0 END, NULL
  FROM venda v CROSS JOIN generate_series(1, 6) s
 WHERE s <= 3 + v.codvenda % 4;
-- A store's exchange log has a history; with an empty one the planner would scan it whole.
INSERT INTO logst (tipo, tempogasto, baseurl, resource, codigoresposta, codvenda)
SELECT 'EnviarVenda', 12, 'http://scanntech', 'movimientos', 200, i
  FROM generate_series(1, 20000) i;
ANALYZE;
)";
}

// The CPU time of the calling thread: the client's own work, without the server's or the
// database's.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/** The statements the pass runs for a sale, on a bare libpq connection in pipeline mode. */
class SaleStatements {
  public:
    explicit SaleStatements(const db::ConnectionParams& database) {
        const std::string port = std::to_string(database.port);
        const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
        const char* values[] = {database.host.c_str(),
                                port.c_str(),
                                database.database.c_str(),
                                database.user.c_str(),
                                database.password.c_str(),
                                "disable",
                                nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) Fail("connect");
        const scanntech::ScanntechQueryDefs& q = scanntech::ScanntechQueries();
        // The marks and the first reads, then the exchange's log row and the sale's flag.
        for (const db::SqlText* sql :
             {&q.QMarcaVendaScanntech.sql, &q.QMarcaVendaNaoEnviada.sql, &q.QConfig_Scanntech.sql,
              &q.QDadosVenda.sql, &q.QVendas.sql, &q.QPagamento.sql, &q.QProdutos.sql}) {
            reads_.push_back(Prepare(*sql));
        }
        for (const db::SqlText* sql : {&q.TabLog.insertSql, &q.QDadosVenda.updateSql}) {
            writes_.push_back(Prepare(*sql));
        }
    }
    ~SaleStatements() { PQfinish(conn_); }
    SaleStatements(const SaleStatements&) = delete;
    SaleStatements& operator=(const SaleStatements&) = delete;

    std::uint64_t ReadCount() const noexcept { return reads_.size(); }
    std::uint64_t WriteCount() const noexcept { return writes_.size(); }

    void QueueReads(int codvenda) { Queue(reads_, codvenda); }
    void QueueWrites(int codvenda) { Queue(writes_, codvenda); }
    /** Sends what was queued in one round trip and waits for every result. */
    void RoundTrip() {
        if (PQpipelineSync(conn_) != 1) Fail("sync");
        for (; queued_ > 0; --queued_) {
            PGresult* r = PQgetResult(conn_);
            const ExecStatusType status = PQresultStatus(r);
            PQclear(r);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail("statement");
            PQclear(PQgetResult(conn_));  // the null after each result
        }
        PGresult* sync = PQgetResult(conn_);
        if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC) Fail("pipeline");
        PQclear(sync);
        if (PQexitPipelineMode(conn_) != 1) Fail("pipeline");
    }

    /** Puts the sales back as the pass found them: sent flags clear. */
    void Unflag(const std::vector<int>& sales) {
        std::string list;
        for (const int codvenda : sales)
            list += (list.empty() ? "" : ",") + std::to_string(codvenda);
        PGresult* r = PQexec(conn_, ("UPDATE venda SET scanntech_enviado = false "
                                     "WHERE codvenda IN (" +
                                     list + ")")
                                        .c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) Fail("unflag");
    }

  private:
    struct Statement {
        std::string name;
        std::vector<std::string> params;
    };

    Statement Prepare(const db::SqlText& sql) {
        Statement s{"floor" + std::to_string(reads_.size() + writes_.size()), sql.ParamNames()};
        PGresult* r = PQprepare(conn_, s.name.c_str(), sql.Numbered().c_str(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) Fail("prepare");
        return s;
    }

    // What the pass gives each parameter for an accepted sale.
    static const char* Value(const std::string& name, const std::string& codvenda) {
        static const std::map<std::string, const char*> kFixed = {
            {"tipo", "EnviarVenda"},
            {"datahorasolicitacao", "2026-12-13 08:00:00.123"},
            {"tempogasto", "1"},
            {"baseurl", "http://127.0.0.1:40000"},
            {"resource", "api-minoristas/api/v2/minoristas/10/locales/2/cajas/0001/movimientos"},
            {"resposta", nullptr},
            {"codigoresposta", "200"},
            {"scanntech_enviado", "t"},
            {"old_scanntech_enviado", "f"},
            {"scanntech_cancelamento", "f"},
            {"old_scanntech_cancelamento", "f"}};
        if (name == "codvenda" || name == "old_codvenda") return codvenda.c_str();
        const auto it = kFixed.find(name);
        if (it == kFixed.end()) throw std::runtime_error("no floor value for :" + name);
        return it->second;
    }

    void Queue(const std::vector<Statement>& statements, int codvenda) {
        if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) {
            Fail("pipeline");
        }
        const std::string code = std::to_string(codvenda);
        for (const Statement& s : statements) {
            values_.clear();
            for (const std::string& name : s.params) values_.push_back(Value(name, code));
            if (PQsendQueryPrepared(conn_, s.name.c_str(), static_cast<int>(values_.size()),
                                    values_.data(), nullptr, nullptr, 0) != 1) {
                Fail("send");
            }
            ++queued_;
        }
    }

    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(std::string("floor ") + what + ": " + PQerrorMessage(conn_));
    }

    PGconn* conn_ = nullptr;
    std::vector<Statement> reads_;
    std::vector<Statement> writes_;
    std::vector<const char*> values_;
    std::size_t queued_ = 0;
};

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

/** POSTs of a movement to the sandbox through bare libcurl, with the headers the pass's own
 *  movement carried (credentials, versions, content type and the rest). */
class Posts {
  public:
    Posts(const std::string& url, const std::vector<sandbox::Header>& headers, bool fresh) {
        for (const sandbox::Header& h : headers) {
            // What libcurl writes itself, and what the server adds of the connection.
            static const char* const kSkipped[] = {"Host",        "Content-Length", "REMOTE_ADDR",
                                                   "REMOTE_PORT", "LOCAL_ADDR",     "LOCAL_PORT"};
            if (std::any_of(std::begin(kSkipped), std::end(kSkipped),
                            [&](const char* name) { return EqualIgnoringCase(h.name, name); })) {
                continue;
            }
            headers_.Append(h.name + ": " + h.value);
        }
        headers_.Append("Expect:");
        easy_.SetOption(CURLOPT_URL, url.c_str());
        easy_.SetOption(CURLOPT_HTTPHEADER, headers_.get());
        easy_.SetOption(CURLOPT_WRITEFUNCTION, &Discard);
        easy_.SetOption(CURLOPT_NOSIGNAL, 1L);
        easy_.SetOption(CURLOPT_TIMEOUT_MS, 10000L);
        easy_.SetOption(CURLOPT_POST, 1L);
        easy_.SetOption(CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
    }

    void Post(const std::string& body) {
        easy_.SetOption(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        easy_.SetOption(CURLOPT_POSTFIELDS, body.c_str());
        if (curl_easy_perform(easy_.get()) != CURLE_OK) {
            throw std::runtime_error("a floor POST failed");
        }
    }

  private:
    // The header list outlives the handle that points to it.
    http::CurlHeaderList headers_;
    http::CurlEasy easy_;
};

struct Round {
    double pass = 0;
    double sameTrips = 0;     // floor: the pass's statements in its round trips, and its POSTs
    double oneTrip = 0;       // floor: one round trip and one POST per sale
    double passCpu = 0;       // the client thread's CPU time in the pass
    double sameTripsCpu = 0;  // and in the same-trips floor
    double passPosts = 0;     // the pass's POSTs alone, by libcurl's own clock
    double keptAlive = 0;     // the same-trips floor's POSTs alone
    double fresh = 0;         // the POSTs on a fresh connection each
    std::size_t rows = 0;
    std::size_t sales = 0;
    std::uint64_t statementCount = 0;
    std::uint64_t tripCount = 0;
    std::size_t exchanges = 0;
    std::size_t connections = 0;  // TCP connections the pass's movements went on
    std::size_t failures = 0;
    std::string firstFailure;
};

/** The floors and the reference for a chunk of the pass. */
class Floor {
  public:
    Floor(const db::ConnectionParams& database, std::string url)
        : statements_(database), url_(std::move(url)) {}

    std::uint64_t StatementsPerSale() const noexcept {
        return statements_.ReadCount() + statements_.WriteCount();
    }

    /** `sales` were sent by the pass as `movements`, one each, in order. */
    void Measure(const std::vector<int>& sales,
                 const std::vector<sandbox::ReceivedRequest>& movements, Round& r) {
        if (sales.empty()) return;
        if (!keptAlive_) {
            keptAlive_.emplace(url_, movements.front().headers, false);
            fresh_.emplace(url_, movements.front().headers, true);
        }
        std::vector<const std::string*> bodies;
        for (const sandbox::ReceivedRequest& m : movements) bodies.push_back(&m.body);
        statements_.Unflag(sales);
        const double cpu = ThreadCpuSeconds();
        auto start = SteadyClock::now();
        double posts = 0;
        for (std::size_t i = 0; i < sales.size(); ++i) {
            statements_.QueueReads(sales[i]);
            statements_.RoundTrip();
            const auto before = SteadyClock::now();
            keptAlive_->Post(*bodies[i]);
            posts += Seconds(SteadyClock::now() - before);
            statements_.QueueWrites(sales[i]);
            statements_.RoundTrip();
        }
        r.sameTrips += Seconds(SteadyClock::now() - start);
        r.sameTripsCpu += ThreadCpuSeconds() - cpu;
        r.keptAlive += posts;

        statements_.Unflag(sales);
        start = SteadyClock::now();
        for (std::size_t i = 0; i < sales.size(); ++i) {
            if (i > 0) statements_.QueueWrites(sales[i - 1]);
            statements_.QueueReads(sales[i]);
            statements_.RoundTrip();
            keptAlive_->Post(*bodies[i]);
        }
        if (!sales.empty()) {
            statements_.QueueWrites(sales.back());
            statements_.RoundTrip();
        }
        r.oneTrip += Seconds(SteadyClock::now() - start);

        start = SteadyClock::now();
        for (const std::string* body : bodies) fresh_->Post(*body);
        r.fresh += Seconds(SteadyClock::now() - start);
    }

  private:
    SaleStatements statements_;
    std::string url_;
    std::optional<Posts> keptAlive_;  // made with the headers of the pass's first movement
    std::optional<Posts> fresh_;
};

constexpr std::size_t kChunk = 250;

Round RunRound(TDM1& dm1, db::Connection& DBPostgres, scanntech::ScanntechModule& module,
               sandbox::SandboxServer& server, Floor& floor) {
    Round r;
    const auto statementsNow = [&] {
        return DBPostgres.StatementCount() + dm1.ZConnection1.StatementCount();
    };
    const auto tripsNow = [&] {
        return DBPostgres.RoundTripCount() + dm1.ZConnection1.RoundTripCount();
    };
    std::vector<int> chunk;
    std::set<int> connections;  // that carried the pass's movements
    std::size_t requests0 = server.RequestCount();
    auto start = SteadyClock::now();
    double cpu = ThreadCpuSeconds();
    const auto endChunk = [&] {
        r.pass += Seconds(SteadyClock::now() - start);
        r.passCpu += ThreadCpuSeconds() - cpu;
        // The movements the chunk posted, in order: one per sale.
        std::vector<sandbox::ReceivedRequest> movements = server.Requests();
        movements.erase(movements.begin(),
                        movements.begin() + static_cast<std::ptrdiff_t>(requests0));
        r.exchanges += movements.size();
        for (const sandbox::ReceivedRequest& m : movements) connections.insert(m.connection);
        if (movements.size() == chunk.size()) floor.Measure(chunk, movements, r);
        r.sales += chunk.size();
        chunk.clear();
        requests0 = server.RequestCount();
        cpu = ThreadCpuSeconds();
        start = SteadyClock::now();
    };

    module.CriaDMScanntech();
    const std::uint64_t statements0 = statementsNow();
    const std::uint64_t trips0 = tripsNow();
    // The cycle's pass, which sends each listed sale once; a failed sale is counted and the pass
    // goes on, so that one fault does not hide the figures of the others.
    upload::SendEachPendingSale(dm1.QVendasReenviar, [&](std::int32_t codvenda) {
        ++r.rows;
        try {
            upload::SendPendingSale(module, codvenda);
            r.passPosts +=
                1e-6 * static_cast<double>(module.DM().RESTRequest1.Performance().executionUs);
        } catch (const std::exception& e) {
            if (r.failures++ == 0) r.firstFailure = e.what();
        }
        chunk.push_back(codvenda);
        if (chunk.size() == kChunk) endChunk();
    });
    endChunk();
    // The floors run on a connection of their own and post elsewhere.
    r.statementCount = statementsNow() - statements0;
    r.tripCount = tripsNow() - trips0;
    r.connections = connections.size();
    return r;
}

/** Every sale flagged, and per sale as many movements received as pending rows listed it. */
std::vector<std::string> Verify(db::Connection& c, sandbox::SandboxServer& server,
                                const std::map<std::string, int>& expectedPerNumero) {
    std::vector<std::string> problems;
    const std::string unflagged =
        Scalar(c, "SELECT count(*) FROM venda WHERE scanntech_enviado IS NOT TRUE");
    if (unflagged != "0") problems.push_back(unflagged + " sales not flagged as sent");
    std::map<std::string, int> received;
    for (const sandbox::ReceivedRequest& r : server.Requests()) {
        const std::string key = "\"numero\":\"";
        const std::size_t at = r.body.find(key);
        if (r.method != "POST" || !r.path.ends_with("/movimientos") || at == std::string::npos) {
            continue;
        }
        const std::size_t from = at + key.size();
        ++received[r.body.substr(from, r.body.find('"', from) - from)];
    }
    std::size_t differ = 0;
    for (const auto& [numero, count] : expectedPerNumero) {
        const auto it = received.find(numero);
        differ += it == received.end() || it->second != count ? 1 : 0;
    }
    if (differ > 0 || received.size() != expectedPerNumero.size()) {
        problems.push_back("the service's movements differ from the pending rows for " +
                           std::to_string(differ) + " sales (" + std::to_string(received.size()) +
                           " sales received)");
    }
    return problems;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Run(int rounds) {
    const testing::TestDatabase database{testing::TestDatabase::SchemaOnly{}};
    sandbox::SandboxServer server;
    server.SetFallback(
        [](const sandbox::ReceivedRequest&) { return sandbox::Reply::Json(200, "{}"); });
    database.Exec(FillSql(server.BaseUrl()));

    db::Connection check;
    check.Params() = database.Params();
    check.Open();
    // Every sale reaches the service once per pass, however many payments list it.
    std::map<std::string, int> expectedPerNumero;
    std::size_t pendingRows = 0;
    {
        db::Result r = check.Exec(
            "SELECT 100000 + codvenda, count(*) FROM pgtomovimentoecf WHERE cancelado = false "
            "GROUP BY codvenda");
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            expectedPerNumero[PQgetvalue(r.get(), i, 0)] = 1;
            pendingRows += static_cast<std::size_t>(std::atoi(PQgetvalue(r.get(), i, 1)));
        }
    }

    TDM1 dm1;
    dm1.ZConnection1.Params() = database.Params();
    dm1.ZConnection1.Open();
    db::Connection DBPostgres;
    DBPostgres.Params() = database.Params();
    DBPostgres.Open();
    SystemClock clock;
    scanntech::ScanntechModule module(DBPostgres, clock);
    Floor floor(database.Params(), server.BaseUrl() + "/floor");

    std::printf(
        "%d sales, %zu pending rows per pass (a sale with two payments is listed twice and "
        "sent once); each floor runs the pass's %llu statements per sale\n",
        gSales, pendingRows, static_cast<unsigned long long>(floor.StatementsPerSale()));
    // POST us: what one exchange took by libcurl's clock in the pass, in the same-trips floor
    // and on a fresh connection.
    std::printf("%-5s %6s %7s %5s %5s %5s %4s | %7s %5s | %7s %5s | %5s %5s %6s %6s\n", "round",
                "pass s", "sales/s", "stmt", "trips", "http", "conn", "same", "pass/", "one",
                "pass/", "POST", "POST", "POST", "fresh");
    std::printf("%-5s %6s %7s %5s %5s %5s %4s | %7s %5s | %7s %5s | %5s %5s %6s %6s\n", "", "", "",
                "/sale", "/sale", "/sale", "", "trips s", "floor", "trip s", "floor", "pass",
                "floor", "fresh", "share");
    std::vector<double> passSeconds, salesPerSecond, sameTripsRatios, oneTripRatios, freshShares,
        linkTrips;
    int status = 0;
    for (int round = 1; round <= rounds; ++round) {
        check.Exec("UPDATE venda SET scanntech_enviado = false, scanntech_cancelamento = false");
        server.ClearRequests();

        const Round r = RunRound(dm1, DBPostgres, module, server, floor);
        for (const std::string& problem : Verify(check, server, expectedPerNumero)) {
            std::printf("round %d: %s\n", round, problem.c_str());
            status = 1;
        }
        if (r.failures > 0) {
            std::printf("round %d: %zu rows failed, the first with: %s\n", round, r.failures,
                        r.firstFailure.c_str());
            status = 1;
        }
        const double rows = static_cast<double>(r.rows);
        const double exchanges = static_cast<double>(std::max<std::size_t>(r.exchanges, 1));
        passSeconds.push_back(r.pass);
        salesPerSecond.push_back(gSales / r.pass);
        sameTripsRatios.push_back(r.pass / r.sameTrips);
        oneTripRatios.push_back(r.pass / r.oneTrip);
        freshShares.push_back((r.fresh - r.keptAlive) / r.pass);
        // On a link with a long round trip and the database near: one per exchange, and one
        // for each connection's TCP handshake (TLS adds one or two).
        linkTrips.push_back(static_cast<double>(r.exchanges + r.connections) /
                            static_cast<double>(std::max<std::size_t>(r.sales, 1)));
        std::printf(
            "%-5d %6.2f %7.0f %5.2f %5.2f %5.2f %4zu | %7.2f %5.2f | %7.2f %5.2f | %5.0f %5.0f "
            "%6.0f %5.0f%%\n",
            round, r.pass, gSales / r.pass, static_cast<double>(r.statementCount) / rows,
            static_cast<double>(r.tripCount) / rows, exchanges / rows, r.connections, r.sameTrips,
            r.pass / r.sameTrips, r.oneTrip, r.pass / r.oneTrip, 1e6 * r.passPosts / exchanges,
            1e6 * r.keptAlive / exchanges, 1e6 * r.fresh / exchanges, 100.0 * freshShares.back());
        std::printf("      client CPU per sale: pass %.0f us, same-trips floor %.0f us\n",
                    1e6 * r.passCpu / static_cast<double>(std::max<std::size_t>(r.sales, 1)),
                    1e6 * r.sameTripsCpu / static_cast<double>(std::max<std::size_t>(r.sales, 1)));
        server.ClearRequests();
    }
    std::printf(
        "median: pass %.3f s, %.0f sales/s (target: at least 1000); %.2f times the same-trips "
        "floor (target: at most 1.2), %.2f times the one-trip floor; a fresh connection per POST "
        "would add %.0f%% to the pass; over a slow link %.3f HTTP round trips per sale (target: "
        "at most 1.1)\n",
        Median(passSeconds), Median(salesPerSecond), Median(sameTripsRatios), Median(oneTripRatios),
        100.0 * Median(freshShares), Median(linkTrips));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
        if (argc > 2) gSales = std::max(1, std::atoi(argv[2]));
        return Run(rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload: %s\n", e.what());
        return 2;
    }
}
