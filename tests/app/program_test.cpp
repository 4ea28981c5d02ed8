#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/program_runner.h"
#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::ReadFile;
using testing::RunningProgram;
using testing::RunResult;
using testing::TempDir;
using testing::TestDatabase;
using testing::WriteFile;

// The service program; the desktop program is run where its own behaviour is tested.
testing::RunResult RunProgram(const std::string& args) {
    return testing::RunProgram(MONITOR_SERVICE_PROGRAM, args);
}

TEST(Program, HeadlessOnceConnectsWithTheSettingsInItsFolder) {
    TestDatabase database(true);
    database.Exec(
        "update config_scanntech set dataproximaconsultapromocao = now() + interval '1 hour'");
    TempDir dir;
    database.WriteSettingsFile(dir.Path());
    std::vector<std::string> commands = {std::string(MONITOR_SERVICE_PROGRAM) + " --once"};
#ifdef MONITOR_WITH_GUI
    commands.push_back(std::string(MONITOR_PROGRAM) + " --headless --once");
#endif
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const RunResult r = testing::RunProgram(command, "--dir " + dir.Path().string());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Conectado: Mercado Bom Preço Ltda 12.345.678/0001-90"),
                  std::string::npos);
        EXPECT_EQ(r.output.find("consulta iniciada"), std::string::npos) << "not due";
        EXPECT_FALSE(std::filesystem::exists(dir / "scanntech-monitor.log")) << r.output;
    }
}

TEST(Program, HeadlessOnceRunsADueCheckAndSummarisesIt) {
    TestDatabase database(true);
    TempDir dir;
    database.WriteSettingsFile(dir.Path());
    // The sample's service address answers nothing: the promotion check fails and is logged.
    database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
    const RunResult r = RunProgram("--once --dir " + dir.Path().string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("consulta terminada: promoções nenhuma (+0); vendas enviadas "),
              std::string::npos)
        << r.output;
    const std::string log = Cp1252ToUtf8(ReadFile(dir / "scanntech-monitor.log"));
    EXPECT_NE(log.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << log;
    EXPECT_EQ(database.Scalar("select dataproximaconsultapromocao from config_scanntech"), "");
    // The journal's view: the logged failure at error level, the check's summary as info
    // with its exchanges counted, failed or not.
    EXPECT_NE(r.output.find("\n<3>ConsultaPromocoes: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\n<4>["), std::string::npos) << r.output;
    const std::size_t ended = r.output.find("\n<6>[");
    ASSERT_NE(ended, std::string::npos) << r.output;
    const std::string line = r.output.substr(ended + 1, r.output.find('\n', ended + 1) - ended - 1);
    EXPECT_NE(line.find("] consulta terminada: "), std::string::npos) << line;
    // The promotion download's request fails before its exchange is logged; the three sales
    // that got no answer ended the pass.
    EXPECT_NE(line.find("; requisições 4, sem resposta 4, com status 400 ou mais 0; Última "
                        "consulta às "),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(": Scanntech não respondeu. 5 vendas aguardando envio.")) << line;
    EXPECT_EQ(database.Scalar("select count(*) from logst where codigoresposta <> 0"), "0");
}

TEST(Program, HeadlessStopsOnSigtermOrSigintBetweenTicksWithStatusZero) {
    TestDatabase database(true);
    database.Exec(
        "update config_scanntech set dataproximaconsultapromocao = now() + interval '1 hour'");
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        database.WriteSettingsFile(dir.Path());
        RunningProgram program(MONITOR_SERVICE_PROGRAM, {"--dir", dir.Path().string()});
        ASSERT_TRUE(program.WaitFor("Monitorando")) << program.output;
        program.Signal(sig);
        EXPECT_EQ(program.Wait(), 0) << program.output;
        EXPECT_NE(program.output.find("Parado."), std::string::npos) << program.output;
    }
}

#ifdef MONITOR_WITH_GUI
TEST(Program, TheDesktopClosesOnSigtermLikeSair) {
    TestDatabase database(true);
    database.Exec(
        "update config_scanntech set dataproximaconsultapromocao = now() + interval '1 hour'");
    TempDir dir;
    database.WriteSettingsFile(dir.Path());
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RunningProgram program(MONITOR_PROGRAM, {"--dir", dir.Path().string()});
    // The window is up once both of its connections are open.
    const std::string sessions = "select count(*) from pg_stat_activity where datname = '" +
                                 database.Name() + "' and pid <> pg_backend_pid()";
    for (int i = 0; i < 200 && database.Scalar(sessions) != "2"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(database.Scalar(sessions), "2") << program.output;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.output;
}
#endif

// One monitor per store database: a second service program says once where the first runs and
// checks nothing, a second one-shot run ends with status 1; once the first dies (kill -9), its
// session and the lock go with it and the waiting one takes over at its next tick.
TEST(Program, ASecondMonitorWaitsUntilTheFirstIsGone) {
    TestDatabase database(true);
    database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");  // due
    TempDir firstDir, onceDir, secondDir;
    for (const TempDir* dir : {&firstDir, &onceDir, &secondDir}) {
        database.WriteSettingsFile(dir->Path());
    }
    // The first ticks once a minute: it holds the lock and checks nothing during the test.
    RunningProgram first(MONITOR_SERVICE_PROGRAM, {"--dir", firstDir.Path().string()});
    ASSERT_TRUE(first.WaitFor("Monitorando")) << first.output;

    const std::string elsewhere =
        messages::HeldElsewhere(messages::ProgramAt("scanntech-monitord", "127.0.0.1"));
    const RunResult once = RunProgram("--once --dir " + onceDir.Path().string());
    EXPECT_EQ(once.status, 1) << once.output;
    EXPECT_NE(once.output.find(elsewhere), std::string::npos) << once.output;
    EXPECT_EQ(once.output.find("consulta iniciada"), std::string::npos) << once.output;

    setenv("MONITOR_TICK_MS", "100", 1);
    RunningProgram second(MONITOR_SERVICE_PROGRAM, {"--dir", secondDir.Path().string()});
    unsetenv("MONITOR_TICK_MS");
    ASSERT_TRUE(second.WaitFor("Monitorando")) << second.output;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // ten ticks
    second.Drain();
    EXPECT_EQ(second.output.find("consulta iniciada"), std::string::npos) << second.output;
    const std::string log = Cp1252ToUtf8(ReadFile(secondDir / "scanntech-monitor.log"));
    EXPECT_EQ(log.find("Função      : MonitorLock\r\n"), log.rfind("Função      : MonitorLock"))
        << "said once: " << log;
    EXPECT_NE(log.find(elsewhere), std::string::npos) << log;

    first.Kill();
    EXPECT_TRUE(second.WaitFor("consulta iniciada")) << second.output;
    EXPECT_NE(second.output.find("Este monitor voltou a cuidar da loja."), std::string::npos);
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << second.output;
}

// A restart between checks ends every session of the store the way pg_terminate_backend does:
// the next check runs on new sessions with nothing logged, shown or written to standard error.
TEST(Program, ADatabaseRestartBetweenChecksPassesUnnoticed) {
    TestDatabase database(true);
    TempDir monitorDir, sandboxDir;
    database.WriteSettingsFile(monitorDir.Path());
    const int port = testing::FreeLoopbackPort();
    database.Exec(
        "update config_scanntech set minutosentreconsultapromocao = 0, urlbase = "
        "'http://127.0.0.1:" +
        std::to_string(port) + "'");
    RunningProgram sandbox(MONITOR_SANDBOX,
                           {"--port", std::to_string(port), "--data", sandboxDir.Path().string()});
    ASSERT_TRUE(sandbox.WaitFor("listening")) << sandbox.output;

    setenv("MONITOR_TICK_MS", "1000", 1);
    RunningProgram service(MONITOR_SERVICE_PROGRAM, {"--dir", monitorDir.Path().string()});
    unsetenv("MONITOR_TICK_MS");
    ASSERT_TRUE(service.WaitFor("consulta terminada")) << service.output;
    testing::AdminExec(
        "select pg_terminate_backend(pid, 5000) from pg_stat_activity where datname = '" +
        database.Name() + "'");
    service.output.clear();
    ASSERT_TRUE(service.WaitFor("consulta terminada")) << service.output;
    EXPECT_NE(service.output.find("consulta iniciada"), std::string::npos) << service.output;
    EXPECT_EQ(database.Scalar("select count(*) from venda where scanntech_enviado"), "7")
        << "the sample's pending sales went in the checks";
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(monitorDir / "scanntech-monitor.log"))
        << ReadFile(monitorDir / "scanntech-monitor.log");
    // Only the program's own lines: no alert, no error box, no database message.
    for (const std::string& line : {std::string("Tarvelo"), std::string("terminating"),
                                    std::string("server closed"), std::string("rror")}) {
        EXPECT_EQ(service.output.find(line), std::string::npos) << line << "\n" << service.output;
    }
}

TEST(Program, HeadlessRefusedConnectionIsLoggedAlertedAndFails) {
    TempDir dir;
    WriteFile(dir / "arquivo.ini", "[dadosbanco]\nporta=1\n");
    const RunResult r = RunProgram("--once --dir " + dir.Path().string());
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("Não foi possível estabelecer conexão com o Banco de dados!"),
              std::string::npos)
        << r.output;
    const std::string log = Cp1252ToUtf8(ReadFile(dir / "scanntech-monitor.log"));
    EXPECT_NE(log.find("Função      : ConectarBanco\r\n"), std::string::npos) << log;
}

TEST(Program, AnswersHelpVersionAndUnknownOptions) {
    const RunResult help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Uso: scanntech-monitord [--once] [--dir PASTA]"), std::string::npos)
        << help.output;
    EXPECT_EQ(help.output.find("--headless"), std::string::npos) << "no windows to do without";
    const RunResult version = RunProgram("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("scanntech-monitord 17"), std::string::npos);
    EXPECT_EQ(RunProgram("--bogus").status, 2);
    EXPECT_EQ(RunProgram("--json").status, 2) << "only with --status";
#ifdef MONITOR_WITH_GUI
    const RunResult desktopHelp = testing::RunProgram(MONITOR_PROGRAM, "--help");
    EXPECT_NE(desktopHelp.output.find("Uso: scanntech-monitor [--headless]"), std::string::npos)
        << desktopHelp.output;
#endif
}

}  // namespace
}  // namespace monitor
