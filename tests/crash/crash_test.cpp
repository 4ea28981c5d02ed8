#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_runner.h"
#include "support/other_monitor.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FreeLoopbackPort;
using testing::RunningProgram;
using testing::TempDir;
using testing::TestDatabase;

constexpr int kSales = 300;  // every tenth is cancelled: 330 movements in all
// The longest any one step is waited for: a pass takes a few seconds, and a hung program fails
// its test well before CTest's time-out for the crash tests (CMakeLists.txt) ends the run.
constexpr seconds kPatience{30};

/** The sample store with its own sales replaced by kSales pending ones, the real sandbox
 *  program (no resend requests, no promotions) recording every movement it receives, and the
 *  real service program run against both. */
class Crash : public ::testing::Test {
  protected:
    Crash() : port_(FreeLoopbackPort()) {
        database.WriteSettingsFile(monitorDir.Path());
        database.Exec(
            "DELETE FROM produtovenda; DELETE FROM pgtomovimentoecf; DELETE FROM nfce;"
            "DELETE FROM venda;"
            "UPDATE config_scanntech SET dataproximaconsultapromocao = NULL, urlbase = "
            "'http://127.0.0.1:" +
            std::to_string(port_) +
            "';"
            "INSERT INTO venda (codvenda, codcaixa, codmodeloserie, dataemisao, datasaida, "
            "horasaida, numeronf, valortotalnf, cnpjcpf, scanntech_promocaoativa, "
            "scanntech_enviado, scanntech_cancelamento) SELECT g, 1 + g % 2, 65, "
            "current_date - 1 - g % 20, current_date - 1 - g % 20, '10:15', g + 4000, 10, '', "
            "true, false, false FROM generate_series(2001, " +
            std::to_string(2000 + kSales) +
            ") g;"
            "INSERT INTO nfce (codvenda, status) SELECT codvenda, CASE WHEN codvenda % 10 = 0 "
            "THEN 'Cancelada' ELSE 'Transmitida' END FROM venda;"
            "INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, "
            "cancelado) SELECT codvenda, 1, 10, 0, false FROM venda;"
            "INSERT INTO produtovenda (codvenda, sequencia, codproduto, codigobarra, quantidade, "
            "valorunitario, valortotal) SELECT codvenda, 1, 101, '7891234567895', 1, 10, 10 "
            "FROM venda");
        StartSandbox();
    }

    void StartSandbox() {
        // The port may linger for a moment after a killed sandbox.
        for (int attempt = 0; attempt < 50; ++attempt) {
            sandbox.emplace(MONITOR_SANDBOX,
                            std::vector<std::string>{"--port", std::to_string(port_), "--data",
                                                     sandboxDir.Path().string()});
            if (sandbox->WaitFor("listening", seconds(10))) return;
            sandbox->Kill();
            std::this_thread::sleep_for(milliseconds(100));
        }
        FAIL() << "the sandbox did not start: " << sandbox->output;
    }

    /** The movements the sandbox has recorded, in order ("6001", "-6010", ...). */
    std::vector<std::string> Received() const {
        std::vector<std::string> numbers;
        std::ifstream in(sandboxDir / "movimientos.jsonl");
        const std::string key = "\"numero\":\"";
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(key);
            if (at == std::string::npos) continue;
            const std::size_t from = at + key.size();
            numbers.push_back(line.substr(from, line.find('"', from) - from));
        }
        return numbers;
    }

    /** Waits, keeping the programs' pipes drained, until the sandbox has recorded `count`
     *  movements; false when `program` ended first or it took too long. */
    bool WaitForReceived(std::size_t count, RunningProgram& program) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (Received().size() < count) {
            sandbox->Drain();
            program.Drain();
            if (!program.Running() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return true;
    }

    /** Waits, keeping the pipes drained, until `text` shows up in the output of `program` for
     *  the `nth` time from `from` on; where that starts, or npos when it did not in time. */
    std::size_t WaitForOutput(RunningProgram& program, const std::string& text, std::size_t from,
                              int nth = 1) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            int seen = 0;
            for (std::size_t at = from; (at = program.output.find(text, at)) != std::string::npos;
                 at += text.size()) {
                if (++seen == nth) return at;
            }
            if (std::chrono::steady_clock::now() > end) return std::string::npos;
            sandbox->Drain();
            program.Drain();
            std::this_thread::sleep_for(milliseconds(20));
        }
    }

    /** Runs `scanntech-monitord --once` with the check due; returns its exit status. */
    int RunOnce() {
        MakeDue();
        RunningProgram program(MONITOR_SERVICE_PROGRAM,
                               {"--once", "--dir", monitorDir.Path().string()});
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (program.Running() && std::chrono::steady_clock::now() < end) {
            sandbox->Drain();
            program.Drain();
            std::this_thread::sleep_for(milliseconds(10));
        }
        return program.Wait(seconds(5));
    }

    void MakeDue() const {
        database.Exec("UPDATE config_scanntech SET dataproximaconsultapromocao = NULL");
    }

    int Pending() const {
        return std::stoi(database.Scalar(
            "SELECT count(*) FROM venda v JOIN nfce n USING (codvenda) WHERE NOT "
            "scanntech_enviado OR (n.status = 'Cancelada' AND NOT scanntech_cancelamento)"));
    }

    /** The promise after any number of faults: the service received every flagged movement,
     *  every movement it received is flagged, nothing is pending, and the faults cost at most
     *  one extra send each. */
    void ExpectEverythingSentOnce(int faults) {
        EXPECT_EQ(Pending(), 0);
        std::set<std::string> flagged;
        std::istringstream rows(database.Scalar(
            "SELECT string_agg(m, ' ') FROM (SELECT numeronf::text m FROM venda WHERE "
            "scanntech_enviado UNION ALL SELECT '-' || numeronf FROM venda WHERE "
            "scanntech_cancelamento) t"));
        for (std::string m; rows >> m;) flagged.insert(m);
        const std::vector<std::string> received = Received();
        const std::set<std::string> distinct(received.begin(), received.end());
        EXPECT_EQ(flagged.size(), static_cast<std::size_t>(kSales + kSales / 10));
        EXPECT_EQ(distinct, flagged);
        const int extra = ExtraSends(received);
        EXPECT_LE(extra, faults) << "more sends again than faults";
        RecordProperty("extra_sends", extra);
        std::cout << "movements " << received.size() << ", " << extra << " extra sends after "
                  << faults << " faults" << std::endl;
    }

    /** The sends beyond the first, summed over the sales. A sale sent again goes from the
     *  start: a cancelled one whose cancellation's flag was lost sends its sale and its
     *  cancellation again, so a sale was sent as many times as the most times any one of its
     *  movements arrived. */
    static int ExtraSends(const std::vector<std::string>& received) {
        std::map<std::string, int> times;
        for (const std::string& m : received) ++times[m];
        std::map<std::string, int> sends;  // by sale number
        for (const auto& [m, n] : times) {
            int& most = sends[m.starts_with('-') ? m.substr(1) : m];
            most = std::max(most, n);
        }
        int extra = 0;
        for (const auto& [sale, n] : sends) extra += n - 1;
        return extra;
    }

    TestDatabase database{true};
    TempDir monitorDir;
    TempDir sandboxDir;
    int port_;
    std::optional<RunningProgram> sandbox;
};

/** The store's database refusing every session, the monitor's included, until this goes: what
 *  a server restart or a database taken offline looks like to the monitor. The other databases
 *  of the cluster, and the tests that use them, are untouched. */
class DatabaseOutage {
  public:
    explicit DatabaseOutage(const TestDatabase& database) : name_(database.Name()) {
        testing::AdminExec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS false");
        testing::AdminExec(
            "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" +
            name_ + "'");
    }
    ~DatabaseOutage() {
        try {
            testing::AdminExec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS true");
        } catch (...) {
            // The database goes with the test anyway.
        }
    }
    DatabaseOutage(const DatabaseOutage&) = delete;
    DatabaseOutage& operator=(const DatabaseOutage&) = delete;

  private:
    std::string name_;
};

constexpr std::size_t kMovements = kSales + kSales / 10;

TEST_F(Crash, KillNineOfTheMonitorAtThreePointsOfThePassThenARunToTheEnd) {
    for (const std::size_t point : {kMovements / 4, kMovements / 2, 3 * kMovements / 4}) {
        SCOPED_TRACE(point);
        MakeDue();
        RunningProgram program(MONITOR_SERVICE_PROGRAM,
                               {"--once", "--dir", monitorDir.Path().string()});
        ASSERT_TRUE(WaitForReceived(point, program)) << program.output;
        program.Kill();
        ASSERT_TRUE(testing::WaitUntilTheStoreIsFree(database));
    }
    EXPECT_EQ(RunOnce(), 0);
    ExpectEverythingSentOnce(3);
}

TEST_F(Crash, TheDatabaseUnreachableForSomeTicksMidPassUnderTheServiceProgram) {
    // A check at every tick: due again as soon as it ends, ticks five times a second.
    database.Exec("UPDATE config_scanntech SET minutosentreconsultapromocao = 0");
    setenv("MONITOR_TICK_MS", "200", 1);
    RunningProgram service(MONITOR_SERVICE_PROGRAM, {"--dir", monitorDir.Path().string()});
    unsetenv("MONITOR_TICK_MS");
    ASSERT_TRUE(WaitForReceived(kMovements / 3, service)) << service.output;
    const std::string refused = "is not currently accepting connections";
    std::size_t back = 0;  // where the output stood when the database came back
    {
        // Held still while the database goes, so that the outage falls mid-pass however slowly
        // this test gets its turn on a busy machine.
        service.Signal(SIGSTOP);
        DatabaseOutage outage(database);
        const std::size_t sentBefore = Received().size();
        service.Signal(SIGCONT);
        ASSERT_LT(sentBefore, kMovements) << "the pass had ended before the outage";
        // The interrupted check ends, then ticks come and go while the database stays away.
        const std::size_t checkEnded = WaitForOutput(service, "consulta terminada", 0);
        ASSERT_NE(checkEnded, std::string::npos) << service.output;
        for (int tick = 0; tick < 5; ++tick) {
            ASSERT_NE(WaitForOutput(service, refused, checkEnded, tick + 1), std::string::npos)
                << service.output;
        }
        EXPECT_TRUE(service.Running()) << service.output;
        EXPECT_LE(Received().size(), sentBefore + 1)
            << "at most the upload under way when the session went reached the service";
        service.Drain();
        back = service.output.size();
    }
    // What the operator reads: the interrupted pass in the journal at error priority and in the
    // error log, the check that ended saying the database is unavailable, then each refused tick.
    // The pass ends at the upload that found the session gone, or, between two uploads, when the
    // store's lock cannot be asked again on a new session.
    const std::string during = service.output.substr(0, back);
    EXPECT_TRUE(during.find("<3>EnviaVendasNaoEnviado: ") != std::string::npos ||
                during.find("<3>MonitorLock: ") != std::string::npos)
        << during;
    EXPECT_NE(during.find("Banco de dados indispon\u00edvel."), std::string::npos) << during;
    const std::string logged = testing::ReadFile(monitorDir / "scanntech-monitor.log");
    EXPECT_TRUE(logged.find("terminating connection") != std::string::npos ||
                logged.find(refused) != std::string::npos)
        << logged;

    // The first check once the database is back sends everything that was left.
    const std::size_t ended = WaitForOutput(service, "consulta terminada", back);
    ASSERT_NE(ended, std::string::npos) << service.output;
    const std::string line = service.output.substr(ended, service.output.find('\n', ended) - ended);
    EXPECT_NE(line.find("Nenhuma venda aguardando envio."), std::string::npos) << line;
    EXPECT_TRUE(service.Running()) << service.output;
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0) << service.output;
    ExpectEverythingSentOnce(1);
}

TEST_F(Crash, TheServiceKilledMidPassAndStartedAgain) {
    {
        MakeDue();
        RunningProgram program(MONITOR_SERVICE_PROGRAM,
                               {"--once", "--dir", monitorDir.Path().string()});
        ASSERT_TRUE(WaitForReceived(kMovements / 2, program)) << program.output;
        sandbox->Kill();
        // Refused uploads end the pass after the third: the program finishes on its own.
        EXPECT_EQ(program.Wait(kPatience), 0) << program.output;
    }
    EXPECT_GT(Pending(), 0);
    StartSandbox();
    EXPECT_EQ(RunOnce(), 0);
    ExpectEverythingSentOnce(1);
}

}  // namespace
}  // namespace monitor
