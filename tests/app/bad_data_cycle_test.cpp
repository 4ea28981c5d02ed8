// The monitoring cycle with the real Scanntech operations against a service on loopback: a
// damaged sale is named and skipped while the others go, the window and --status count it, and
// every promotions answer that cannot be read leaves its reason and keeps the check due.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/check_outcome.h"
#include "app/cycle_rig.h"
#include "app/status_report.h"
#include "app/store_operations.h"
#include "common/messages_pt.h"
#include "json/json_value.h"
#include "upload/upload_fixture.h"

namespace monitor {
namespace {

using sandbox::Reply;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RecordingErrors;
using testing::RecordingNotices;
using ::testing::StartsWith;
using testing::TempDir;

// Common start of every path the loopback server is scripted to answer; the urlpromocao template
// set in SetUp expands beneath it once {idEmpresa}, {idLocal} and {estado} are filled in.
const std::string kPrefix = "/api-minoristas/api/v2/minoristas/10/locales/2/";

class BadDataCycle : public upload::testing::UploadTest {
  protected:
    void SetUp() override {
        // A NULL dataproximaconsultapromocao makes the first tick a due check; the 30-minute
        // interval only matters once a check has set the next date.
        database.Exec(
            "INSERT INTO emitente (razaosocial, cnpjcpf) VALUES ('Loja', '1');"
            "UPDATE config_scanntech SET urlpromocao = 'api-minoristas/api/v2/minoristas/"
            "{idEmpresa}/locales/{idLocal}/promociones/{estado}', "
            "minutosentreconsultapromocao = 30, dataproximaconsultapromocao = NULL");
        // Each request the cycle makes gets a readable, empty answer, so a test that overrides one
        // route sees only that route fail.
        server.On("GET", kPrefix + "promociones/ACEPTADA", Reply::Json(200, R"({"results":[]})"));
        server.On("GET", kPrefix + "promociones/RECHAZADA", Reply::Json(200, R"({"results":[]})"));
        server.On("GET", kPrefix + "solicitudes/movimientos", Reply::Json(200, "[]"));
        server.On("GET", kPrefix + "solicitudes/cierresDiarios", Reply::Json(200, "[]"));
        // The settings file must exist before ConectarBanco, which reads it to connect.
        database.WriteSettingsFile(dir.Path());
        ASSERT_TRUE(store.ConectarBanco());
        // The real operations, not ScriptedOperations, so requests really cross the loopback
        // server and rows really land in the store.
        operations = CreateStoreOperations({store, clock});
        cycle = std::make_unique<MonitorCycle>(*store.DM1(), *operations, timer, clock, log,
                                               notices, errorBox);
        // As the shells do: the recorder reads the store through its main data module.
        recorder = std::make_unique<CheckOutcomeRecorder>(
            *store.DM1(), clock, [this](const CheckOutcome& o) { outcomes.push_back(o); });
        // From here on every finished check appends one CheckOutcome to outcomes, which the tests
        // read with back().
        cycle->SetObserver(recorder.get());
    }

    /** A due tick, a minute after the last. */
    void DueTick() {
        // Clearing the stored date keeps every tick due whatever next date the previous check
        // wrote.
        database.Exec("UPDATE config_scanntech SET dataproximaconsultapromocao = NULL");
        clock.AdvanceMinutes(1);
        // Calling the timer's handler directly runs one whole check synchronously, so its effects
        // are visible on return.
        cycle->tmImportaPromocaoTimer();
    }

    /** Every entry of the error log as "routine: message", oldest first. */
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (const ErrorLogEntry& e : RecentErrorLogEntries(log.LogFile(), 1 << 20)) {
            out.push_back(e.routine + ": " + e.message);
        }
        return out;
    }

    // PostgreSQL renders a true boolean as "t"; a NULL date means the next tick checks again.
    bool CheckStillDue() const {
        return database.Scalar(
                   "SELECT dataproximaconsultapromocao IS NULL FROM config_scanntech") == "t";
    }

    // Declaration order is construction order: dir and notices come before the log and store that
    // take them, errors before errorBox, and recorder before cycle so the cycle, destroyed first,
    // never outlives its observer.
    TempDir dir;
    RecordingNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    std::unique_ptr<MonitorOperations> operations;
    LoopTimer timer;
    RecordingErrors errors;
    SingleErrorBox errorBox{errors};
    std::vector<CheckOutcome> outcomes;
    std::unique_ptr<CheckOutcomeRecorder> recorder;
    std::unique_ptr<MonitorCycle> cycle;
};

TEST_F(BadDataCycle, ADamagedSaleIsNamedOnceCountedAsFailingAndTriedAgainNextCheck) {
    AddSale(1, "Transmitida");
    AddSale(2, "Transmitida");
    AddSale(3, "Cancelada");
    // Sale 1 gets an unreadable exit time and a date five days back, making it the only failing
    // sale and the oldest.
    database.Exec(
        "UPDATE venda SET horasaida = 'ab:cd', dataemisao = current_date - 5 "
        "WHERE codvenda = 1");
    // The outcome text shows dates as DD/MM/YYYY, while the status report below compares in ISO
    // form.
    const std::string oldest = database.Scalar("SELECT to_char(current_date - 5, 'DD/MM/YYYY')");

    DueTick();
    // The damaged sale keeps its second flag false, while sale 2 and the cancelled sale 3 get
    // their flags set.
    EXPECT_EQ(Flags(1), "true false false");
    EXPECT_EQ(Flags(2), "true true false");
    EXPECT_EQ(Flags(3), "true true true");
    std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    // The entry opens with the skip message for sale 1 and goes on with detail, which must include
    // the bad value.
    EXPECT_THAT(entries[0], StartsWith("EnviaVendasNaoEnviado: " + messages::SaleSkipped(1, "")));
    EXPECT_THAT(entries[0], HasSubstr("ab:cd"));
    EXPECT_THAT(notices.alerts, IsEmpty()) << "a bad sale must not stop the window";
    EXPECT_THAT(errors.messages, IsEmpty());
    // A skipped sale does not keep the promotions check due; only the count of failing sales
    // remains.
    EXPECT_FALSE(CheckStillDue());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_THAT(CheckOutcomeText(outcomes[0]),
                HasSubstr("1 venda aguardando envio. " + messages::SalesFailing(1, oldest)));

    // Read as --status reads it: the same store and the same log file, at the fake clock's time.
    StatusReport report = ReadStatusReport(*store.DM1(), log.LogFile(), clock.Now());
    EXPECT_EQ(report.failing.sales, 1);
    ASSERT_TRUE(report.failing.oldest);
    EXPECT_EQ(FormatSqlDate(*report.failing.oldest),
              database.Scalar("SELECT (current_date - 5)::text"));
    EXPECT_EQ(DegradedReason(report), messages::kDegradedSalesFailing);
    const std::string oldestIso = database.Scalar("SELECT (current_date - 5)::text");
    EXPECT_THAT(StatusText(report), HasSubstr(std::string(messages::kStatusFailingLabel) +
                                              messages::SalesFailing(1, oldestIso)));
    EXPECT_THAT(StatusJson(report), HasSubstr("\"failing_sales\": 1"));

    // Tried again at the next check, and named again; nothing else is sent twice.
    server.ClearRequests();
    // Sales 2 and 3 are flagged already, so the only sale tried again is sale 1, which fails again
    // and posts nothing.
    DueTick();
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_THAT(PostedNumbers(), IsEmpty());
    EXPECT_EQ(outcomes.back().failing.sales, 1);

    // Mended, it goes at the next check and counts as failing no more.
    database.Exec("UPDATE venda SET horasaida = '10:15' WHERE codvenda = 1");
    // With a readable time, sale 1 goes without a new log entry and the degraded reason clears to
    // empty.
    DueTick();
    EXPECT_EQ(Flags(1), "true true false");
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(outcomes.back().failing.sales, 0);
    report = ReadStatusReport(*store.DM1(), log.LogFile(), clock.Now());
    EXPECT_EQ(report.failing.sales, 0);
    EXPECT_EQ(DegradedReason(report), "");
}

// No answer that cannot be read passes for "no promotions": each leaves one entry naming the
// request and what was wrong, stores nothing, and the check stays due. The uploads still run.
TEST_F(BadDataCycle, EveryBadPromotionsAnswerLeavesAReasonAndKeepsTheCheckDue) {
    AddSale(1, "Transmitida");
    // Two promotions; half of this text makes the truncated case, and the whole of it is the final
    // readable answer.
    const std::string page = R"({"results":[{"id":1,"titulo":"Leve 3"},{"id":2}],"total":2})";
    struct Case {
        const char* name;
        Reply reply;
        std::string reason;  // in the entry
    };
    // The nested case exceeds json::kMaxJsonDepth, so its entry names that limit rather than a
    // parse failure.
    const Case cases[] = {
        {"HTML", Reply::Text(200, "<html><body>Em manuten\u00e7\u00e3o</body></html>"),
         std::string(messages::kAnswerNotJson)},
        {"truncated", Reply::Json(200, page.substr(0, page.size() / 2)),
         std::string(messages::kAnswerNotJson)},
        {"nested 100,000 deep",
         Reply::Json(200, std::string(100000, '[') + std::string(100000, ']')),
         messages::AnswerTooDeep(json::kMaxJsonDepth)},
        {"wrong member types", Reply::Json(200, R"({"results":{"id":1}})"),
         messages::AnswerWrongType("results", std::string(messages::kJsonObject),
                                   std::string(messages::kJsonList))},
        {"an id that is text", Reply::Json(200, R"({"results":[{"id":"um"}]})"),
         messages::AnswerWrongType("results[0].id", std::string(messages::kJsonText),
                                   std::string(messages::kJsonWholeNumber))},
        {"404 of a mistyped resource", Reply::Json(404, R"({"message":"not found"})"),
         "com o status 404 Not Found em vez de 200"},
        {"500", Reply::Json(500, R"({"error":"boom"})"), "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the log before each case makes Entries() hold only that case's entries.
        std::filesystem::remove(log.LogFile());
        // Unflagging the sale lets each case show that the uploads still ran after the promotions
        // request failed.
        database.Exec("UPDATE venda SET scanntech_enviado = false");
        // Only the ACEPTADA route changes; RECHAZADA keeps its empty, readable answer from SetUp.
        server.On("GET", kPrefix + "promociones/ACEPTADA", c.reply);
        DueTick();
        const std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_THAT(entries[0], StartsWith("ConsultaPromocoes: "));
        EXPECT_THAT(entries[0], HasSubstr(messages::PromotionsRequest("ACEPTADA")));
        EXPECT_THAT(entries[0], HasSubstr(c.reason));
        EXPECT_EQ(database.Scalar("SELECT count(*) FROM promocaoscanntech"), "0");
        // The check stays due, so the next tick asks again instead of treating the bad answer as
        // no promotions.
        EXPECT_TRUE(CheckStillDue());
        EXPECT_EQ(Flags(1), "true true false") << "the uploads of the check still ran";
        // The status line does not say all went well.
        EXPECT_THAT(CheckOutcomeText(outcomes.back()),
                    AnyOf(HasSubstr("Houve um erro"), HasSubstr("Scanntech respondeu com erro")));
    }

    // A readable answer moves the check on.
    std::filesystem::remove(log.LogFile());
    server.On("GET", kPrefix + "promociones/ACEPTADA", Reply::Json(200, page));
    DueTick();
    // No log file at all means the readable answer wrote no entry; its two results become two
    // rows.
    EXPECT_FALSE(std::filesystem::exists(log.LogFile()));
    EXPECT_EQ(database.Scalar("SELECT count(*) FROM promocaoscanntech"), "2");
    EXPECT_FALSE(CheckStillDue());
}

}  // namespace
}  // namespace monitor
