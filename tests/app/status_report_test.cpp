// The status command on a fixture store: what it reports, exactly, and its exit statuses.
#include "app/status_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "common/messages_pt.h"
#include "notices/error_log.h"
#include "store/store_database.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using Json = nlohmann::ordered_json;

/** The sample store (five pending sales, two of them with their cancellation) with a clock at
 *  2023-12-09 14:33:05 and an exchange log written below. */
class StatusCommand : public ::testing::Test {
  protected:
    StatusCommand() { database.WriteSettingsFile(dir.Path()); }

    /** Appends logst rows: "yyyy-mm-dd hh:nn:ss" time, type, status, sale (0: none). */
    void Exchange(const std::string& time, const std::string& type, int status, int codvenda = 0) {
        database.Exec(
            "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, "
            "resource, codigoresposta, codvenda) values ('" +
            type + "', '" + time + "', 12, 'http://x', 'r', " + std::to_string(status) + ", " +
            (codvenda > 0 ? std::to_string(codvenda) : "null") + ")");
    }
    void LogError(TDateTime when, const std::string& routine, const std::string& message) {
        testing::FakeClock at(when);
        testing::RecordingNotices notices;
        ErrorLog(dir.Path(), "scanntech-monitor", at, notices)
            .GravaLogErro("", "", routine, message, false);
    }
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run Status(bool json) {
        ProgramOptions options;
        options.dir = dir.Path();
        options.status = true;
        options.json = json;
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunStatusCommand(options, clock, out, err);
        return {status, out.str(), err.str()};
    }

    testing::TestDatabase database{true};
    testing::TempDir dir;
    testing::FakeClock clock;
};

TEST_F(StatusCommand, JsonHoldsEveryMemberExactly) {
    database.Exec(
        "update config_scanntech set urlbase = 'http://loja:segredo@127.0.0.1:18080/base', "
        "dataproximaconsultapromocao = '2023-12-09 14:35:00'");
    Exchange("2023-12-08 10:00:00", "PROMOCAO", 200);  // more than 24 hours ago
    Exchange("2023-12-09 09:00:00", "PROMOCAO", 200);
    Exchange("2023-12-09 09:00:01", "EnviarVenda", 200, 1006);
    Exchange("2023-12-09 09:00:02", "EnviarVenda", 200, 1014);
    Exchange("2023-12-09 14:00:00", "EnviarVenda", 0, 1001);
    LogError(EncodeDateTime(2023, 12, 9, 8, 0, 0), "EnviaVendasNaoEnviado", "older");
    LogError(EncodeDateTime(2023, 12, 9, 13, 0, 0), "ConsultaPromocoes", "Linha 1\nLinha 2");

    const Run run = Status(true);
    EXPECT_EQ(run.status, kStatusDegraded) << run.err;
    const Json expected = {
        {"company", "Mercado Bom Preço Ltda, CNPJ 12.345.678/0001-90"},
        {"service_url", "http://127.0.0.1:18080/base"},
        {"last_exchange",
         {{"time", "2023-12-09T14:00:00"}, {"type", "EnviarVenda"}, {"status", 0}}},
        {"last_success", "2023-12-09T09:00:02"},
        {"next_check", "2023-12-09T14:35:00"},
        {"pending_sales", 5},
        {"pending_cancellations", 2},
        {"oldest_pending", database.Scalar("select (current_date - 59)::text")},
        {"failing_sales", 0},
        {"oldest_failing", nullptr},
        {"exchanges_24h", Json::array({{{"type", "EnviarVenda"}, {"status", 0}, {"count", 1}},
                                       {{"type", "EnviarVenda"}, {"status", 200}, {"count", 2}},
                                       {{"type", "PROMOCAO"}, {"status", 200}, {"count", 1}}})},
        {"last_error",
         {{"time", "2023-12-09T13:00:00"},
          {"routine", "ConsultaPromocoes"},
          {"message", "Linha 1\nLinha 2"}}},
        {"state", "degraded"},
        {"reason", messages::StatusDegraded(messages::kDegradedNoAnswer)}};
    const Json actual = Json::parse(run.out);
    EXPECT_EQ(actual, expected) << run.out;  // ordered: the members' order counts too
    EXPECT_EQ(run.out.find("segredo"), std::string::npos) << "never the credentials";
}

// A store that never talked to Scanntech is not healthy yet: it says so, with its own status.
TEST_F(StatusCommand, EmptyLogsGiveNullsAndNoExchangeYet) {
    const Run run = Status(true);
    EXPECT_EQ(run.status, kStatusNoExchangeYet) << run.err;
    const Json actual = Json::parse(run.out);
    for (const char* member : {"last_exchange", "last_success", "next_check", "last_error"}) {
        EXPECT_TRUE(actual[member].is_null()) << member;
    }
    EXPECT_EQ(actual["exchanges_24h"], Json::array());
    EXPECT_EQ(actual["state"], "no_exchange_yet");
    EXPECT_EQ(actual["reason"], messages::kStatusNoExchangeYet);
}

// Degraded when the newest exchange failed, or when an error came after the last success.
TEST_F(StatusCommand, ExitStatusFollowsTheNewestExchangeAndTheNewestError) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> exchanges;  // time, status
        const char* errorAt;                                 // hh:nn:ss, or null
        int status;
        std::string state;
    };
    const std::string healthy = std::string(messages::kStatusState) + messages::kStatusHealthy;
    const auto degraded = [](const std::string& reason) {
        return std::string(messages::kStatusState) + messages::StatusDegraded(reason);
    };
    const std::vector<Case> cases{
        {"all answered 200", {{"09:00:00", 200}}, nullptr, 0, healthy},
        {"nothing exchanged yet",
         {},
         nullptr,
         3,
         std::string(messages::kStatusState) + messages::kStatusNoExchangeYet},
        {"newest got no answer",
         {{"09:00:00", 200}, {"10:00:00", 0}},
         nullptr,
         2,
         degraded(messages::kDegradedNoAnswer)},
        {"newest refused",
         {{"09:00:00", 200}, {"10:00:00", 401}},
         nullptr,
         2,
         degraded(messages::DegradedAnsweredWith(401))},
        {"an older failure does not count",
         {{"09:00:00", 500}, {"10:00:00", 200}},
         nullptr,
         0,
         healthy},
        {"error after the last success",
         {{"09:00:00", 200}},
         "09:30:00",
         2,
         degraded(messages::kDegradedErrorAfterSuccess)},
        {"error before the last success", {{"09:00:00", 200}}, "08:59:59", 0, healthy},
        {"an error and never a success",
         {},
         "08:00:00",
         2,
         degraded(messages::kDegradedErrorAfterSuccess)},
        {"an error log that cannot be read",
         {{"09:00:00", 200}},
         "<folder>",
         2,
         degraded(messages::kDegradedLogUnreadable)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec("delete from logst");
        std::filesystem::remove_all(dir / "scanntech-monitor.log");
        for (const auto& [time, status] : c.exchanges) {
            Exchange(std::string("2023-12-09 ") + time, "PROMOCAO", status);
        }
        if (c.errorAt != nullptr && std::string(c.errorAt) == "<folder>") {
            std::filesystem::create_directory(dir / "scanntech-monitor.log");
        } else if (c.errorAt != nullptr) {
            int h = 0, m = 0, s = 0;
            std::sscanf(c.errorAt, "%d:%d:%d", &h, &m, &s);
            LogError(EncodeDateTime(2023, 12, 9, h, m, s), "ConsultaPromocoes", "falhou");
        }
        const Run run = Status(false);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.state), std::string::npos) << run.out;
    }
}

// An error log that cannot be read is not a database out of reach: the report still comes,
// says what it could not read and counts as degraded.
TEST_F(StatusCommand, AnUnreadableErrorLogIsSaidAsSuch) {
    std::filesystem::create_directory(dir / "scanntech-monitor.log");
    const std::string problem =
        messages::ErrorLogUnreadable((dir / "scanntech-monitor.log").string(), messages::kNotAFile);
    const Run text = Status(false);
    EXPECT_EQ(text.status, kStatusDegraded);
    EXPECT_NE(text.out.find(messages::kStatusLastError + std::string(messages::kStatusUnknown) +
                            problem + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(messages::kStatusPending + std::string("5 vendas")), std::string::npos)
        << text.out;
    const Run json = Status(true);
    EXPECT_EQ(json.status, kStatusDegraded);
    EXPECT_EQ(json.err, problem + "\n");
    EXPECT_EQ(Json::parse(json.out)["pending_sales"], 5);
    for (const Run& run : {text, json}) {
        EXPECT_EQ(run.err.find("banco"), std::string::npos) << run.err;
    }
}

// --status gives the reason the connection alert gives beneath its first line, from the same
// settings file.
TEST(StatusCommandUnreachable, SaysWhyAsTheConnectionAlertDoes) {
    const std::string refused =
        "[bd]\nhost=127.0.0.1\n[dadosbanco]\nporta=" + std::to_string(testing::FreeLoopbackPort()) +
        "\n";
    struct Case {
        const char* name;
        std::string settingsFile;  // "<none>": no file
        std::string says;
        int status;
        const char* state;
    } cases[] = {
        {"no settings file", "<none>", "não existe; foram usados os valores padrão",
         kStatusSettings, "settings_error"},
        {"porta not a number", "[dadosbanco]\nporta=abc\n", "porta=abc em [dadosbanco] de ",
         kStatusSettings, "settings_error"},
        {"porta beyond the last port", "[dadosbanco]\nporta=70000\n",
         "porta=70000 em [dadosbanco] de ", kStatusSettings, "settings_error"},
        {"a refused connection", refused, "Connection refused", kStatusNoDatabase, "no_database"},
        {"an unknown section, then refused", "[dados]\nnome=x\n" + refused, "[dados] em ",
         kStatusNoDatabase, "no_database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        if (c.settingsFile != "<none>") testing::WriteFile(dir / "arquivo.ini", c.settingsFile);
        testing::FakeClock clock;
        testing::RecordingNotices notices;
        ErrorLog log(dir.Path(), "scanntech-monitor", clock, notices);
        StoreDatabase store(dir.Path(), log, notices);
        ASSERT_FALSE(store.ConectarBanco());

        ProgramOptions options;
        options.dir = dir.Path();
        options.status = true;
        const std::string why =
            messages::StatusNoDatabase((dir / "arquivo.ini").string(), store.FailureReason());
        std::ostringstream out, err;
        EXPECT_EQ(RunStatusCommand(options, clock, out, err), c.status);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), why + "\n");
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find(messages::NotAnInteger("abc")), std::string::npos) << err.str();
        // With --json: one object all the same, its members unknown, the same reason in it.
        options.json = true;
        std::ostringstream jsonOut, jsonErr;
        EXPECT_EQ(RunStatusCommand(options, clock, jsonOut, jsonErr), c.status);
        EXPECT_EQ(jsonErr.str(), "");
        const Json j = Json::parse(jsonOut.str());
        EXPECT_EQ(j["state"], c.state);
        EXPECT_EQ(j["reason"], why);
        EXPECT_TRUE(j["company"].is_null());
        EXPECT_TRUE(j["last_exchange"].is_null());
    }
}

TEST(StatusCommandProgram, BothProgramsAnswerAndAnUnreachableDatabaseGivesOne) {
    testing::TestDatabase database(true);
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    testing::TempDir nowhere;
    testing::WriteFile(nowhere / "arquivo.ini", "[dadosbanco]\nporta=1\n");
    std::vector<std::string> programs{MONITOR_SERVICE_PROGRAM};
#ifdef MONITOR_WITH_GUI
    programs.push_back(MONITOR_PROGRAM);
#endif
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const testing::RunResult good =
            testing::RunProgram(program, "--status --dir " + dir.Path().string());
        EXPECT_EQ(good.status, kStatusNoExchangeYet) << good.output;
        EXPECT_NE(good.output.find(messages::kStatusPending + messages::StatusPendingSales(5, 2)),
                  std::string::npos)
            << good.output;
        const testing::RunResult down =
            testing::RunProgram(program, "--status --json --dir " + nowhere.Path().string());
        EXPECT_EQ(down.status, 1) << down.output;
        EXPECT_NE(down.output.find("\"state\": \"no_database\""), std::string::npos) << down.output;
        EXPECT_NE(down.output.find("Não foi possível conectar ao banco de dados da loja com " +
                                   (nowhere / "arquivo.ini").string()),
                  std::string::npos)
            << down.output;
        EXPECT_FALSE(std::filesystem::exists(nowhere / "scanntech-monitor.log"))
            << "the status command writes no error log";
        // A folder that is not there: its settings are missing, and a collector still gets JSON.
        const testing::RunResult missing = testing::RunProgram(
            program, "--status --json --dir " + (nowhere / "mistyped").string());
        EXPECT_EQ(missing.status, kStatusSettings) << missing.output;
        EXPECT_NE(missing.output.find("\"state\": \"settings_error\""), std::string::npos)
            << missing.output;
        EXPECT_FALSE(std::filesystem::exists(nowhere / "mistyped"));
    }
}

TEST(StatusCommandText, CredentialsAreCutFromTheServiceAddress) {
    for (const auto& [url, shown] :
         {std::pair{"http://a:b@host:1/x@y", "http://host:1/x@y"},
          std::pair{"https://user@host", "https://host"},
          std::pair{"http://host/path", "http://host/path"}, std::pair{"", ""}}) {
        EXPECT_EQ(WithoutCredentials(url), shown) << url;
    }
}

}  // namespace
}  // namespace monitor
