// A check on a store with years of history against the same check on a fresh store.
//
// Run it on a Release build without sanitizers, with a private PostgreSQL server:
//
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMONITOR_GUI=OFF
//         -DMONITOR_TESTS=OFF                                          (one line)
//   cmake --build build-release -j2 --target bench_history
//   source scripts/lib/common.sh; pg_start
//   build-release/bench/history/bench_history [rounds] [other scanntech-monitord]
//   pg_stop
//
// It needs MONITOR_PGHOST, MONITOR_PGPORT and MONITOR_PGPASSWORD (pg_start exports them) and
// makes its databases with the tests' database helper (tests/support/test_database.h):
//   - fresh: the schema, the store's company and its service row, nothing else;
//   - aged: the same with 2,000,000 logst rows over 1,000 days and 500,000 sales from before
//     the pending window, all sent, each with its nfce row and payment.
// The service is the sandbox's stand-in for Scanntech (empty promotion pages and resend lists)
// on loopback. Each run is the service program's `--headless --once`, timed from its start to
// its end, with the store's next check due; nothing is pending. A round runs every program on
// both stores, in an order that alternates from round to round, and `--status --json` as well;
// then this build's activity window reads (the newest 200 exchanges, 14 days of sales) in
// process.
//
// The second argument names another build of the service program (the one before a change):
// it runs in the same rounds on stores of its own, copies of the same data. The figures are
// medians. It exits with 1 when this build's check on the aged store takes more than twice its
// check on the fresh store, or when a check logged no exchange or did not end with status 0.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/date_time.h"
#include "db/connection.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/scanntech_service.h"
#include "store/activity_queries.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

extern char** environ;

namespace {

using namespace monitor;
using SteadyClock = std::chrono::steady_clock;

constexpr int kLogRows = 2'000'000;
constexpr int kOldSales = 500'000;
constexpr double kTarget = 2.0;

std::string StoreSql(const std::string& baseUrl) {
    return R"(
INSERT INTO emitente (razaosocial, cnpjcpf) VALUES ('Mercado Antigo', '12.345.678/0001-90');
INSERT INTO config_scanntech (usuario, senha, idempresa, idlocal, urlbase, urlvendas, urlpromocao,
                              dataenviartudo, minutosentreconsultapromocao)
VALUES ('loja', 'segredo', '10', '2', ')" +
           baseUrl + R"(',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos',
        'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/promociones/{estado}',
        current_date - 1200, 30);
INSERT INTO modeloserie VALUES (65, '65', '1');
INSERT INTO caixa (codcaixa, numerocaixa, codmodeloserie)
SELECT c, lpad(c::text, 4, '0'), 65 FROM generate_series(1, 4) c;
INSERT INTO formapagamento VALUES (1, 'Dinheiro'), (2, 'PIX');
)";
}

// 500 sales a day for the 1,000 days before the pending window, sent long ago; the exchange log
// of those years, a row every 43 seconds (a sale's movement, now and then a promotions page).
std::string HistorySql() {
    const std::string sales = std::to_string(kOldSales);
    return R"(
INSERT INTO venda (codvenda, codcaixa, codmodeloserie, dataemisao, datasaida, horasaida, numeronf,
                   valortotalnf, scanntech_promocaoativa, scanntech_enviado,
                   scanntech_cancelamento)
SELECT i, 1 + i % 4, 65, current_date - 61 - ()" +
           sales + R"( - i) / 500, current_date - 61 - ()" + sales + R"( - i) / 500,
       '10:00', i, 30, true, true, false
  FROM generate_series(1, )" +
           sales + R"() i;
INSERT INTO nfce (codvenda, status) SELECT codvenda, 'Transmitida' FROM venda;
INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado)
SELECT codvenda, 1 + codvenda % 2, 30, 0, false FROM venda;
INSERT INTO logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource, codigoresposta,
                   codvenda)
SELECT CASE WHEN i % 50 = 0 THEN 'PROMOCAO' ELSE 'EnviarVenda' END,
       localtimestamp - interval '1001 days' + i * interval '43 seconds', 12,
       'http://scanntech', 'movimientos', 200, CASE WHEN i % 50 <> 0 THEN i / 4 END
  FROM generate_series(1, )" +
           std::to_string(kLogRows) + R"() i;
ANALYZE;
)";
}

double Seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/** Runs `program args...` with its output thrown away; returns its exit status (-1: killed). */
int Run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** One store: a database, its settings folder and the program's error log beside it. */
struct Store {
    std::string label;
    std::unique_ptr<testing::TestDatabase> database;
    testing::TempDir dir;

    Store(std::string name, std::unique_ptr<testing::TestDatabase> db)
        : label(std::move(name)), database(std::move(db)) {
        database->WriteSettingsFile(dir.Path());
    }
};

/** A build of the service program and its two stores. */
struct Program {
    std::string label;
    std::string path;
    std::unique_ptr<Store> fresh;
    std::unique_ptr<Store> aged;
    std::map<std::string, std::vector<double>> times;  // "check fresh", "status aged", ...
    bool failed = false;
};

/** One `--once` check with the store's check due; false when it failed or logged nothing. */
bool TimedCheck(Program& p, Store& s) {
    s.database->Exec("UPDATE config_scanntech SET dataproximaconsultapromocao = NULL");
    const std::string before = s.database->Scalar("SELECT coalesce(max(id), 0) FROM logst");
    const auto start = SteadyClock::now();
    const int status = Run(p.path, {"--headless", "--once", "--dir", s.dir.Path().string()});
    p.times["check " + s.label].push_back(Seconds(SteadyClock::now() - start));
    const bool logged =
        s.database->Scalar("SELECT count(*) FROM logst WHERE id > " + before) != "0";
    if (status != 0 || !logged) {
        std::fprintf(stderr, "%s on the %s store: status %d, %s\n", p.label.c_str(),
                     s.label.c_str(), status, logged ? "exchanges logged" : "nothing logged");
        p.failed = true;
    }
    return !p.failed;
}

void TimedStatus(Program& p, Store& s) {
    const auto start = SteadyClock::now();
    Run(p.path, {"--status", "--json", "--dir", s.dir.Path().string()});
    p.times["status " + s.label].push_back(Seconds(SteadyClock::now() - start));
}

/** The activity window's two reads as it makes them (200 exchanges, 14 days of sales), in this
 *  process, on one store; seconds for both. */
double WindowReads(const testing::TestDatabase& database) {
    db::Connection connection;
    connection.Params() = database.Params();
    connection.Open();
    ActivityQueries activity(connection);
    const TDateTime today = DateOf(SystemClock().Now());
    const auto start = SteadyClock::now();
    activity.Latest(200);
    activity.SalesPerDay(AddSeconds(today, -13 * kSecondsPerDay));
    return Seconds(SteadyClock::now() - start);
}

std::unique_ptr<testing::TestDatabase> NewStore(const std::string& baseUrl) {
    auto db = std::make_unique<testing::TestDatabase>(testing::TestDatabase::SchemaOnly{});
    db->Exec(StoreSql(baseUrl));
    return db;
}

/** A database of its own (dropped with it) made as a copy of `original`. */
std::unique_ptr<testing::TestDatabase> CopyOf(const testing::TestDatabase& original) {
    auto db = std::make_unique<testing::TestDatabase>(testing::TestDatabase::SchemaOnly{});
    testing::AdminExec("DROP DATABASE " + db->Name());
    testing::AdminExec("CREATE DATABASE " + db->Name() + " TEMPLATE " + original.Name());
    return db;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Program> programs;
    programs.push_back({"this build", MONITOR_SERVICE_PROGRAM, nullptr, nullptr, {}, false});
    if (argc > 2) programs.push_back({"other build", argv[2], nullptr, nullptr, {}, false});

    try {
        testing::TempDir serviceData;
        sandbox::ScanntechService service(serviceData.Path());
        sandbox::SandboxServer server;
        server.SetFallback(
            [&service](const sandbox::ReceivedRequest& r) { return service.Handle(r); });

        std::printf("filling a store with %d logst rows and %d old sales...\n", kLogRows,
                    kOldSales);
        std::fflush(stdout);
        const auto fillStart = SteadyClock::now();
        auto aged = NewStore(server.BaseUrl());
        aged->Exec(HistorySql());
        // Visibility map and hint bits, as on a store whose rows have long been written.
        aged->Exec("VACUUM");
        std::printf("filled in %.1f s\n", Seconds(SteadyClock::now() - fillStart));
        for (std::size_t i = 0; i < programs.size(); ++i) {
            programs[i].fresh = std::make_unique<Store>("fresh", NewStore(server.BaseUrl()));
            programs[i].aged = std::make_unique<Store>(
                "aged", i + 1 == programs.size() ? std::move(aged) : CopyOf(*aged));
        }

        // A first run on each store, untimed: it warms the caches and lets a build make what it
        // makes once (an index).
        for (Program& p : programs) {
            if (!TimedCheck(p, *p.fresh) || !TimedCheck(p, *p.aged)) return 1;
            p.times.clear();
        }
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < programs.size(); ++k) {
                Program& p = programs[(k + round) % programs.size()];
                Store& first = round % 2 == 0 ? *p.fresh : *p.aged;
                Store& second = round % 2 == 0 ? *p.aged : *p.fresh;
                TimedCheck(p, first);
                TimedCheck(p, second);
                TimedStatus(p, first);
                TimedStatus(p, second);
            }
            Program& p = programs[0];
            p.times["window fresh"].push_back(WindowReads(*p.fresh->database));
            p.times["window aged"].push_back(WindowReads(*p.aged->database));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", e.what());
        return 1;
    }

    std::printf("\nmedians of %d rounds (seconds, program start to end)\n", rounds);
    std::printf("%-12s %12s %12s %8s %12s %12s %8s\n", "", "check fresh", "check aged", "ratio",
                "status fresh", "status aged", "ratio");
    bool missed = false;
    for (Program& p : programs) {
        const double cf = Median(p.times["check fresh"]);
        const double ca = Median(p.times["check aged"]);
        const double sf = Median(p.times["status fresh"]);
        const double sa = Median(p.times["status aged"]);
        std::printf("%-12s %12.3f %12.3f %7.2fx %12.3f %12.3f %7.2fx\n", p.label.c_str(), cf, ca,
                    ca / cf, sf, sa, sa / sf);
        missed = missed || p.failed;
    }
    const double wf = Median(programs[0].times["window fresh"]);
    const double wa = Median(programs[0].times["window aged"]);
    std::printf(
        "this build's activity window reads (in process): fresh %.4f s, aged %.4f s, "
        "%.2fx\n",
        wf, wa, wa / wf);
    if (programs.size() > 1) {
        const double now = Median(programs[0].times["check aged"]);
        const double other = Median(programs[1].times["check aged"]);
        std::printf("aged store, this build's check against the other's: %.2fx\n", now / other);
    }
    const double ratio =
        Median(programs[0].times["check aged"]) / Median(programs[0].times["check fresh"]);
    if (ratio > kTarget) {
        std::printf(
            "MISSED: this build's check on the aged store is %.2fx its check on the "
            "fresh store (target %.1fx)\n",
            ratio, kTarget);
        missed = true;
    }
    return missed ? 1 : 0;
}
