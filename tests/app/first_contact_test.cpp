// The mistakes a new user makes first, against the real programs: what status each ends with,
// what it says, and that it leaves nothing behind where nothing should be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/program_runner.h"
#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "sandbox/sandbox_server.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::ReadFile;
using testing::RunResult;
using testing::TempDir;
using testing::TestDatabase;
using testing::WriteFile;

constexpr const char* kConnectionFailed =
    "Não foi possível estabelecer conexão com o Banco de dados!";

std::string ErrorLogOf(const TempDir& dir) {
    const std::filesystem::path file = dir / "scanntech-monitor.log";
    return std::filesystem::exists(file) ? Cp1252ToUtf8(ReadFile(file)) : std::string();
}

std::string Settings(const std::string& senha, const std::string& nome, const std::string& porta) {
    return "[bd]\nhost=" + TestDatabase::Host() + "\nnome=" + nome +
           "\n[dadosbanco]\nsenha=" + senha + "\nporta=" + porta + "\n";
}

// The start of a PNG file, NUL bytes included, saved as arquivo.ini by mistake.
constexpr char kPicture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x01";

/** The entries of `dir`, by name. */
std::set<std::string> Entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Status 78 (the unit does not restart) only when the file is missing or unreadable or a value
// in it is bad; a line that cannot be read or a key that is not read is said beneath the alert,
// but the server being down or refusing the user or lacking the database keeps status 1: the
// database may be being set up. The program writes its log beside the settings file and nothing
// anywhere else: not in the folder it was started from, not beside itself.
TEST(FirstContact, ASettingsFileThatCannotConnectSaysWhyBeneathTheAlert) {
    TestDatabase database;
    const std::string port = std::to_string(TestDatabase::Port());
    const std::string down = std::to_string(testing::FreeLoopbackPort());
    struct Case {
        const char* name;
        std::string settingsFile;  // "<none>": no file at all
        int status;
        std::string reason;  // the start of the line beneath the alert's first line
    } cases[] = {
        // Nothing listens on the default port 5432 of the test machine's loopback... or if
        // something does, it does not know the default password; either way the file is named.
        {"no settings file", "<none>", 78, "O arquivo de configurações "},
        {"porta not a number", Settings(TestDatabase::Password(), database.Name(), "abc"), 78,
         "porta=abc em [dadosbanco] de "},
        {"porta beyond the last port", Settings(TestDatabase::Password(), database.Name(), "70000"),
         78, "porta=70000 em [dadosbanco] de "},
        {"porta zero", Settings(TestDatabase::Password(), database.Name(), "0"), 78,
         "porta=0 em [dadosbanco] de "},
        {"porta negative", Settings(TestDatabase::Password(), database.Name(), "-1"), 78,
         "porta=-1 em [dadosbanco] de "},
        {"random bytes, nothing read", std::string(kPicture, sizeof kPicture - 1), 78,
         "A linha 1 do arquivo de configurações "},
        {"a line that cannot be read, the server down",
         Settings(TestDatabase::Password(), database.Name(), down) + "porta 5432\n", 1,
         "A linha 7 do arquivo de configurações "},
        {"porta before any section, the default refused",
         "porta=" + port + "\n[bd]\nhost=" + TestDatabase::Host() + "\nnome=" + database.Name() +
             "\n[dadosbanco]\nsenha=" + TestDatabase::Password() + "\n",
         1, "porta=" + port + " está antes de qualquer seção de "},
        {"an unknown section, the default refused",
         "[dados]\nporta=" + port + "\n[bd]\nhost=" + TestDatabase::Host(), 1, "[dados] em "},
        {"wrong password", Settings("wrong", database.Name(), port), 1,
         "O servidor recusou a senha do usuário postgres"},
        {"missing database", Settings(TestDatabase::Password(), "no_such_store", port), 1,
         "O banco de dados no_such_store não existe no servidor "},
    };
    const std::filesystem::path beside =
        std::filesystem::path(MONITOR_SERVICE_PROGRAM).parent_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir startedIn;
        if (c.settingsFile != "<none>") WriteFile(dir / "arquivo.ini", c.settingsFile);
        const RunResult r = testing::RunProgram(
            "cd " + startedIn.Path().string() + " && " + MONITOR_SERVICE_PROGRAM,
            "--once --dir " + dir.Path().string());
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(std::string(kConnectionFailed) + "\n<4>" + c.reason),
                  std::string::npos)
            << r.output;
        EXPECT_NE(ErrorLogOf(dir).find("Função      : ConectarBanco\r\n"), std::string::npos);

        std::set<std::string> expected{"scanntech-monitor.log", "LOG"};
        if (c.settingsFile != "<none>") expected.insert("arquivo.ini");
        EXPECT_EQ(Entries(dir.Path()), expected) << "no settings file made, only the log";
        EXPECT_TRUE(std::filesystem::is_empty(dir / "LOG"));
        EXPECT_TRUE(std::filesystem::is_empty(startedIn.Path())) << "nothing where it started";
        for (const char* name : {"arquivo.ini", "scanntech-monitor.log", "LOG"}) {
            EXPECT_FALSE(std::filesystem::exists(beside / name)) << name << " beside the program";
        }
    }
}

// At a terminal the alert reads as written, its first line exactly; journald's "<N>" prefixes
// are for the journal (and any pipe or file), as the table above shows.
TEST(FirstContact, AtATerminalTheAlertHasNoJournalPrefixes) {
    TempDir dir;
    const RunResult r =
        testing::RunOnTerminal(MONITOR_SERVICE_PROGRAM, {"--once", "--dir", dir.Path().string()});
    EXPECT_EQ(r.status, 78) << r.output;
    EXPECT_TRUE(r.output.starts_with("ConectarBanco: ")) << r.output;
    EXPECT_NE(r.output.find(std::string("\r\n") + kConnectionFailed + "\r\n" +
                            messages::SettingsFileMissing((dir / "arquivo.ini").string())),
              std::string::npos)
        << r.output;
    for (const char* prefix : {"<3>", "<4>", "<6>"}) {
        EXPECT_EQ(r.output.find(prefix), std::string::npos) << prefix << " in " << r.output;
    }
}

TEST(FirstContact, TheServersOwnReasonAndTheFileNamedAreShown) {
    TestDatabase database;
    TempDir dir;
    const std::string port = std::to_string(TestDatabase::Port());
    struct Case {
        const char* name;
        std::string settingsFile;
        std::string says;
    } cases[] = {
        {"wrong password", Settings("wrong", database.Name(), port),
         "password authentication failed for user \"postgres\""},
        {"missing database", Settings(TestDatabase::Password(), "no_such_store", port),
         "database \"no_such_store\" does not exist"},
        {"porta not a number", Settings(TestDatabase::Password(), database.Name(), "abc"),
         "/arquivo.ini não é um número de porta (de 1 a 65535)"},
        {"porta beyond the last port", Settings(TestDatabase::Password(), database.Name(), "65536"),
         "/arquivo.ini não é um número de porta (de 1 a 65535)"},
        {"a key in the other section", "[bd]\nporta=5433\n",
         messages::KeyInOtherSection("porta=5433", "bd", (dir / "arquivo.ini").string(),
                                     "dadosbanco")},
        {"random bytes", "[bd]\nhost=x\n\x01\x02garbage\n",
         "não pôde ser lida: \"\\x01\\x02garbage\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "arquivo.ini", c.settingsFile);
        const RunResult r =
            testing::RunProgram(MONITOR_SERVICE_PROGRAM, "--once --dir " + dir.Path().string());
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// A file the program may not read is not a missing file. Root reads everything, so as root the
// program runs as nobody (runuser), as the service runs as its own user.
TEST(FirstContact, ASettingsFileThatMayNotBeReadIsSaidSo) {
    std::string runAs;
    if (geteuid() == 0) {
        if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "root reads every file and there is no runuser to drop that";
        }
        runAs = "runuser -u nobody -- ";
    }
    TempDir top;
    std::filesystem::permissions(top.Path(), std::filesystem::perms::all);  // any user's
    const std::filesystem::path shut = top / "shut";      // a folder nobody may look into
    const std::filesystem::path closed = top / "closed";  // a file nobody may read
    std::filesystem::create_directory(shut);
    std::filesystem::create_directory(closed);
    WriteFile(shut / "arquivo.ini", "[dadosbanco]\nporta=5433\n");
    WriteFile(closed / "arquivo.ini", "[dadosbanco]\nporta=5433\n");
    std::filesystem::permissions(shut, std::filesystem::perms::owner_all);
    std::filesystem::permissions(closed / "arquivo.ini", std::filesystem::perms::none);
    for (const std::filesystem::path& dir : {shut, closed}) {
        SCOPED_TRACE(dir.filename().string());
        const RunResult r =
            testing::RunProgram(runAs + MONITOR_SERVICE_PROGRAM, "--once --dir " + dir.string());
        EXPECT_EQ(r.status, 78) << r.output;
        EXPECT_NE(r.output.find(std::string(kConnectionFailed) +
                                "\n<4>Não foi possível ler o arquivo de configurações " +
                                (dir / "arquivo.ini").string() + ".\n<4>" + messages::kRawDetail +
                                "Permission denied"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("não existe"), std::string::npos) << r.output;
        // --status says only that, and how to get in: nothing about a connection it never tried.
        const RunResult status =
            testing::RunProgram(runAs + MONITOR_SERVICE_PROGRAM, "--status --dir " + dir.string());
        EXPECT_EQ(status.status, 78) << status.output;
        const std::string said = "scanntech-monitord: sem permiss\u00e3o para ler " +
                                 (dir / "arquivo.ini").string() + ". Rode com sudo";
        EXPECT_EQ(status.output.substr(0, said.size()), said) << status.output;
        EXPECT_EQ(std::count(status.output.begin(), status.output.end(), '\n'), 1) << status.output;
    }
    std::filesystem::permissions(shut, std::filesystem::perms::all);
}

TEST(FirstContact, TheCommandLineNamesWhatIsWrongAndCreatesNothing) {
    TempDir dir;
    const std::filesystem::path missing = dir / "mistyped";
    struct Case {
        const char* name;
        std::string program;
        std::string args;
        std::string says;
    } cases[] = {
        {"--dir names no folder", MONITOR_SERVICE_PROGRAM, "--once --dir " + missing.string(),
         messages::NoSuchFolder(missing.string())},
        {"--dir=names no folder", MONITOR_SERVICE_PROGRAM, "--dir=" + missing.string(),
         "a pasta não existe"},
        {"--dir with no value", MONITOR_SERVICE_PROGRAM, "--once --dir",
         "--dir precisa de uma pasta"},
        {"--dir followed by an option", MONITOR_SERVICE_PROGRAM, "--dir --once",
         "--dir precisa de uma pasta"},
#ifdef MONITOR_WITH_GUI
        {"desktop, --dir names no folder", MONITOR_PROGRAM, "--headless --dir " + missing.string(),
         "a pasta não existe"},
        {"desktop without a display",
         std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u "
                     "QT_QPA_PLATFORM ") +
             MONITOR_PROGRAM,
         "--dir " + dir.Path().string(), "não há tela"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = testing::RunProgram(c.program, c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(missing));
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "no log, no LOG folder";
    }
}

#ifdef MONITOR_WITH_GUI
// --once runs one check without windows and ends, whatever the display: none, one that is not
// there any more (a stale DISPLAY), or one the window could open on.
TEST(FirstContact, OnceRunsWithoutWindowsWhateverTheDisplay) {
    TestDatabase database(true);
    database.Exec(
        "update config_scanntech set dataproximaconsultapromocao = now() + interval '1 hour'");
    TempDir dir;
    database.WriteSettingsFile(dir.Path());
    const struct {
        const char* name;
        const char* environment;
    } cases[] = {
        {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
        {"a stale X display", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:99"},
        {"a display to open the window on", "QT_QPA_PLATFORM=offscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A window that opened would never end on its own: the time-out ends it.
        const RunResult r = testing::RunProgram(
            std::string("timeout 60 env ") + c.environment + " " + MONITOR_PROGRAM,
            "--once --dir " + dir.Path().string());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Conectado: "), std::string::npos) << r.output;
    }
}
#endif

TEST(FirstContact, AMissingOrEmptySettingsRowSaysWhatIsMissing) {
    struct Case {
        const char* name;
        const char* sql;
        const char* onStart;  // said at the start, or nullptr
        const char* logged;   // in the error log under ConsultaPromocoes
    } cases[] = {
        {"no row", "delete from config_scanntech", "config_scanntech não tem nenhuma linha",
         "config_scanntech não tem nenhuma linha"},
        {"an empty row",
         "delete from config_scanntech; insert into config_scanntech (id) values (1)", nullptr,
         "urlbase de config_scanntech está vazio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database(true);
        database.Exec(c.sql);
        TempDir dir;
        database.WriteSettingsFile(dir.Path());
        const RunResult r =
            testing::RunProgram(MONITOR_SERVICE_PROGRAM, "--once --dir " + dir.Path().string());
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.onStart != nullptr) {
            EXPECT_NE(r.output.find(c.onStart), std::string::npos) << r.output;
        }
        const std::string log = ErrorLogOf(dir);
        EXPECT_NE(log.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(log.find("bad/illegal"), std::string::npos) << log;
    }
}

// Wrong service credentials: the promotion check fails and stays due, the sales stay pending,
// and both the alert and the check's summary say the credentials were refused.
TEST(FirstContact, RefusedServiceCredentialsFailTheCheckAndAreReported) {
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        sandbox::SandboxServer service;
        service.SetFallback([status](const sandbox::ReceivedRequest&) {
            return sandbox::Reply::Json(status, R"({"message":"credenciales invalidas"})");
        });
        TestDatabase database(true);
        database.Exec("update config_scanntech set urlbase = '" + service.BaseUrl() + "'");
        const std::string pending = database.Scalar(
            "select count(*) from venda where scanntech_enviado or scanntech_cancelamento");
        TempDir dir;
        database.WriteSettingsFile(dir.Path());
        const RunResult r =
            testing::RunProgram(MONITOR_SERVICE_PROGRAM, "--once --dir " + dir.Path().string());
        EXPECT_EQ(r.status, 0) << r.output;

        const std::string refused =
            "A Scanntech recusou o usuário e a senha: confira usuario e "
            "senha em config_scanntech.";
        const std::string statusLine =
            messages::kRawDetail + ("HTTP/1.1 " + std::to_string(status));
        const std::string log = ErrorLogOf(dir);
        EXPECT_NE(log.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Função      : EnviaVendasNaoEnviado\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(refused + "\r\n" + statusLine), std::string::npos) << log;
        EXPECT_EQ(database.Scalar("select dataproximaconsultapromocao from config_scanntech"), "")
            << "the check stays due";
        EXPECT_EQ(database.Scalar("select count(*) from venda where scanntech_enviado or "
                                  "scanntech_cancelamento"),
                  pending)
            << "no sale flagged";
        EXPECT_NE(r.output.find(refused), std::string::npos) << "the alert: " << r.output;
        EXPECT_NE(r.output.find("consulta terminada: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("a Scanntech recusou usuario e senha (401/403) em "),
                  std::string::npos)
            << "the summary: " << r.output;
        // One sale was tried, then the pass ended: the others would have been refused alike.
        EXPECT_EQ(database.Scalar("select count(*) from logst where tipo = 'EnviarVenda'"), "1");
    }
}

}  // namespace
}  // namespace monitor
