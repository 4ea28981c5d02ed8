// Resend requests against a private store and the sandbox service: which sales are uploaded
// again, which movements a closing request selects, failures, and a whole promotion check.

#include "promotions/resend_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sstream>
#include <vector>

#include "common/messages_pt.h"
#include "json/json_value.h"
#include "promotions/promotion_import.h"
#include "promotions_fixture.h"
#include "sandbox/scanntech_service.h"
#include "support/temp_dir.h"
#include "upload/sale_upload.h"

namespace monitor::promotions {
namespace {

using sandbox::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kClosingsPath;
using testing::kMovementsPath;
using ::testing::StartsWith;
using Numbers = std::vector<std::string>;

// Builds one resend request as JSON text, for example Request(7, "2024-03-14") gives
// {"codigoCaja":7,"fecha":"2024-03-14","tipo":"X"}. The fecha is pasted in without escaping, so it
// must hold no quote or backslash. A codigoCaja of 0 or below asks for every register.
std::string Request(int codigoCaja, const std::string& fecha) {
    return R"({"codigoCaja":)" + std::to_string(codigoCaja) + R"(,"fecha":")" + fecha +
           R"(","tipo":"X"})";
}

/** Registers "7", "07", "0007" and "8" of model 65 and "9" of model 55; sales 1 to 7 already
 *  sent (all three flags true). Sale n has invoice number 5000 + n, which is what its movement
 *  carries as "numero" (with a "-" for the cancellation). */
class ResendTest : public testing::ScanntechStoreTest {
  protected:
    // Model row 1 is '65' and row 2 is '55'. Registers 1 to 3 ("7", "07", "0007") and 4 ("8") are
    // of model 1, and register 5 ("9") is of model 2. All three of "7", "07" and "0007" must
    // answer a request for register 7, which is why they are separate rows.
    ResendTest() {
        database.Exec(
            "INSERT INTO modeloserie VALUES (1, '65', '1'), (2, '55', '1');"
            "INSERT INTO caixa (codcaixa, numerocaixa, codmodeloserie) VALUES (1, '7', 1), "
            "  (2, '07', 1), (3, '0007', 1), (4, '8', 1), (5, '9', 2);"
            "INSERT INTO produto VALUES (101, 'Arroz 1kg');"
            "INSERT INTO formapagamento VALUES (1, 'Dinheiro')");
        // Sales 1 to 4 fall on the 14th at registers 1 to 4. Sale 5 is at register 1 but on the
        // 13th, so a request for the 14th must pass over it. Sale 6 is a cancelled sale at
        // register 4, and sale 7 is "Fechado" at register 5, of model 55.
        AddSale(1, 1, "2024-03-14", "Transmitida");
        AddSale(2, 2, "2024-03-14", "Transmitida");
        AddSale(3, 3, "2024-03-14", "Transmitida");
        AddSale(4, 4, "2024-03-14", "Transmitida");
        AddSale(5, 1, "2024-03-13", "Transmitida");
        AddSale(6, 4, "2024-03-14", "Cancelado");
        AddSale(7, 5, "2024-03-14", "Fechado");
        // Sale uploads are POSTs and always succeed here. Any GET without its own answer gets 404,
        // so a list a test forgot to set fails the handling instead of reading as empty.
        server.SetFallback([](const sandbox::ReceivedRequest& r) {
            return r.method == "POST" ? Reply::Json(200, "{}") : Reply::Json(404, "{}");
        });
    }

    // `flags` is spliced in as the values of scanntech_promocaoativa, scanntech_enviado and
    // scanntech_cancelamento, in that order. The invoice number is 5000 + codvenda (sale 42
    // carries 5042). `horasaida` is spliced in unchecked, which lets a test store an unreadable
    // time such as "xx:yy". Each sale gets one cash payment of 10 and one line of product 101.
    void AddSale(int codvenda, int codcaixa, const std::string& day, const std::string& status,
                 const std::string& flags = "true, true, true",
                 const std::string& horasaida = "10:15") {
        const std::string cod = std::to_string(codvenda);
        database.Exec(
            "INSERT INTO venda (codvenda, codcaixa, codmodeloserie, dataemisao, datasaida, "
            "horasaida, numeronf, valortotalnf, scanntech_promocaoativa, scanntech_enviado, "
            "scanntech_cancelamento) VALUES (" +
            cod + ", " + std::to_string(codcaixa) + ", 1, '" + day + "', '" + day + "', '" +
            horasaida + "', " + std::to_string(5000 + codvenda) + ", 10, " + flags +
            ");"
            "INSERT INTO nfce (codvenda, status) VALUES (" +
            cod + ", '" + status +
            "');"
            "INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco) "
            "VALUES (" +
            cod +
            ", 1, 10, 0);"
            "INSERT INTO produtovenda (codvenda, sequencia, codproduto, codigobarra, quantidade, "
            "valorunitario, valortotal) VALUES (" +
            cod + ", 1, 101, '7891234567895', 1, 10, 10)");
    }

    // Both lists must be set in every case, because a missing one falls through to the 404
    // fallback and ends the handling.
    void Lists(const std::string& movements, const std::string& closings) {
        server.On("GET", kMovementsPath, Reply::Json(200, movements));
        server.On("GET", kClosingsPath, Reply::Json(200, closings));
    }
    // The pass has an empty first argument and a callback that gathers each skipped piece of work
    // into `skipped`. The result is the message ProcessaReenvios raised, or "" if it returned
    // normally.
    std::string Process() {
        skipped.clear();
        upload::UploadPass pass({}, [&](const upload::SkippedWork& w) { skipped.push_back(w); });
        return Failure([&] { ProcessaReenvios(module, pass); });
    }

    /** The entries of what the last Process skipped. */
    std::vector<upload::SkippedWork> skipped;

    /** The "numero" of every movement posted since the last ClearRequests, sorted. */
    Numbers Posted() const {
        // For every POST since the last ClearRequests, this reads the text between "numero":" and
        // the next quote; 10 is the length of that marker. Sorting makes the result independent of
        // the upload order. A cancelled sale shows up both as its number and with a leading "-".
        Numbers numbers;
        for (const sandbox::ReceivedRequest& r : server.Requests()) {
            if (r.method != "POST") continue;
            const std::size_t at = r.body.find("\"numero\":\"") + 10;
            numbers.push_back(r.body.substr(at, r.body.find('"', at) - at));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // Gives the three flags in column order, for example "true true false" for a sale that was
    // sent again.
    std::string Flags(int codvenda) const {
        return Scalar(
            "SELECT concat_ws(' ', scanntech_promocaoativa::text, scanntech_enviado::text, "
            "scanntech_cancelamento::text) FROM venda WHERE codvenda = " +
            std::to_string(codvenda));
    }
    /** Starts a case: every sale flagged as sent, no log, no request seen. */
    void Reset() {
        // Every venda row is updated, including sales a test added itself, so each case starts
        // from "true true true" for every sale.
        database.Exec(
            "UPDATE venda SET scanntech_promocaoativa = true, scanntech_enviado = true, "
            "scanntech_cancelamento = true; DELETE FROM logst");
        server.ClearRequests();
    }
    // Joins the log types in insertion order. The cases expect "" when there is no log row at all.
    std::string LogTypes() const {
        return Scalar("SELECT string_agg(tipo, ',' ORDER BY id) FROM logst");
    }
};

// All seven sales of the 14th are expected, in any register and model, with the cancelled sale 6
// counting twice. Sale 5 is absent because it falls on the 13th.
TEST_F(ResendTest, MovementRequestsUploadAgainEverySaleOfTheDayAndRegister) {
    const Numbers all{"-5006", "5001", "5002", "5003", "5004", "5006", "5007"};
    struct Case {
        const char* name;
        std::string list;
        Numbers posted;
    };
    // The offset case works out as 22:30 at -03:00, which is 01:30 UTC on the 14th. A lowercase
    // "items" key, an error object and an empty fecha all resend nothing, and none of them fails
    // the handling.
    const Case cases[] = {
        {"every register (codigoCaja 0)", "[" + Request(0, "2024-03-14T00:00:00.000Z") + "]", all},
        {"negative codigoCaja", "[" + Request(-3, "2024-03-14") + "]", all},
        {"register 7 is \"7\", \"07\" and \"0007\"",
         "[" + Request(7, "2024-03-14") + "]",
         {"5001", "5002", "5003"}},
        {"a fecha with an offset is taken in UTC",
         "[" + Request(7, "2024-03-13T22:30:00-03:00") + "]",
         {"5001", "5002", "5003"}},
        {"\"Items\" holding the list, a cancelled sale",
         R"({"Items":[)" + Request(8, "2024-03-14") + "]}",
         {"-5006", "5004", "5006"}},
        {"the same request twice",
         "[" + Request(8, "2024-03-14") + "," + Request(8, "2024-03-14") + "]",
         {"-5006", "-5006", "5004", "5004", "5006", "5006"}},
        {"a null element asks for nothing", "[null," + Request(9, "2024-03-14") + "]", {"5007"}},
        {"\"items\" in lower case", R"({"items":[)" + Request(0, "2024-03-14") + "]}", {}},
        {"empty list", "[]", {}},
        {"a day without sales", "[" + Request(0, "2024-03-20") + "]", {}},
        {"no fecha", R"([{"codigoCaja":0}])", {}},
        {"empty fecha", "[" + Request(0, "") + "]", {}},
        {"an error object", R"({"message":"Unauthorized","status":401})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Lists(c.list, "[]");
        ASSERT_EQ(Process(), "");
        EXPECT_EQ(Posted(), c.posted);
        // A sale counts as sent again when its positive number was posted. Sale 6 keeps "true true
        // true" even though it was posted.
        for (int sale = 1; sale <= 7; ++sale) {
            const bool again =
                std::count(c.posted.begin(), c.posted.end(), std::to_string(5000 + sale)) > 0;
            // A valid sale sent again has its cancellation flag cleared; a cancelled one gets
            // both flags back.
            EXPECT_EQ(Flags(sale), again && sale != 6 ? "true true false" : "true true true")
                << "sale " << sale;
        }
        // Expects one EnviarVenda per POST, so the cancelled sale adds two. The closing list's
        // entry always comes after every movement upload, which shows the movement list is handled
        // in full first.
        std::string types = "GetReenvioMovimento";
        for (std::size_t i = 0; i < c.posted.size(); ++i) types += ",EnviarVenda";
        EXPECT_EQ(LogTypes(), types + ",GetReenvioFechamento");
    }
}

// On the first pass the sale's sent and cancellation flags are cleared even though the decision
// uploads nothing, giving "false false false". On the second pass the scope is moved back before
// the sale. Reset is not called, so the same request list is fetched again, the sale goes out, and
// its promotion flag comes back true.
TEST_F(ResendTest, ASaleTheDecisionStopsKeepsBothFlagsCleared) {
    // Not taking part in promotions, and the upload scope starts only later.
    AddSale(8, 1, "2024-03-15", "Transmitida", "false, true, true");
    // A scope starting after the sale's day (the 15th) makes the upload decision stop.
    database.Exec("UPDATE config_scanntech SET dataenviartudo = '2030-01-01'");
    Lists("[" + Request(7, "2024-03-15") + "]", "[]");
    ASSERT_EQ(Process(), "");
    EXPECT_THAT(Posted(), IsEmpty());
    EXPECT_EQ(Flags(8), "false false false");

    database.Exec("UPDATE config_scanntech SET dataenviartudo = '2020-01-01'");
    ASSERT_EQ(Process(), "");
    EXPECT_THAT(Posted(), ElementsAre("5008"));
    EXPECT_EQ(Flags(8), "true true false");
}

// For register 1 on the 14th, movements 10, 11 and 12 are candidates and 12 (23:59:59) is the
// latest. Movement 13 belongs to the 15th, and movement 40 has no datafinal, so it matches no day.
// The rows are inserted out of time order, so the pick has to go by datafinal. Register 4 gives
// 21, and register 5 (model 55) never counts.
TEST_F(ResendTest, ClosingRequestsSelectTheDaysLastMovementOfEachRegisterOfModel65) {
    // Register "7": three movements that day (the last one just before midnight) and one just
    // after; register "8": two; register "9" is of model 55.
    database.Exec(
        "INSERT INTO movimentoacumulado (codmovimentoacumulado, codcaixa, datafinal) VALUES "
        "(10, 1, '2024-03-14 08:00'), (12, 1, '2024-03-14 23:59:59'), (11, 1, '2024-03-14 12:00'),"
        "(13, 1, '2024-03-15 00:00'), (21, 4, '2024-03-14 18:00'), (20, 4, '2024-03-14 09:00'),"
        "(30, 5, '2024-03-14 20:00'), (31, 5, '2024-03-16 20:00'), (40, 1, NULL)");
    struct Case {
        const char* name;
        std::string list;
        std::string selected;  // codmovimento codcaixa datafinal of each row, sorted
    };
    const Case cases[] = {
        {"every register", "[" + Request(0, "2024-03-14T00:00:00.000Z") + "]",
         "12 1 2024-03-14,21 4 2024-03-14"},
        {"register 7", "[" + Request(7, "2024-03-14") + "]", "12 1 2024-03-14"},
        {"register 8", R"({"Items":[)" + Request(8, "2024-03-14") + "]}", "21 4 2024-03-14"},
        {"register 9 is of model 55", "[" + Request(9, "2024-03-14") + "]", ""},
        {"a day of model 55 movements only", "[" + Request(0, "2024-03-16") + "]", ""},
        {"no fecha", R"([{"codigoCaja":0}])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Lists("[]", c.list);
        ASSERT_EQ(Process(), "");
        // The selection of the request stays readable in the data module's query.
        db::Query& q = module.DM().QFechamentoReenviar;
        std::vector<std::string> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            rows.push_back(q.Field("codmovimento").AsString() + " " +
                           q.Field("codcaixa").AsString() + " " + q.Field("datafinal").AsString());
        }
        std::sort(rows.begin(), rows.end());
        std::string selected;
        for (const std::string& r : rows) selected += (selected.empty() ? "" : ",") + r;
        EXPECT_EQ(selected, c.selected);
        // A closing is not uploaded, and no flag is touched.
        EXPECT_THAT(Posted(), IsEmpty());
        EXPECT_EQ(LogTypes(), "GetReenvioMovimento,GetReenvioFechamento");
        // All seven sales still have both flags true, so a closing request changes no sale.
        EXPECT_EQ(Count("SELECT count(*) FROM venda WHERE scanntech_enviado AND "
                        "scanntech_cancelamento"),
                  7);
    }
}

// The resend clears the flags of sales 41 to 43 before uploading them. Sale 42 fails on its time
// and keeps "true false false". Its failure is passed to the skip callback rather than ending the
// pass, so Process still returns "".
TEST_F(ResendTest, AFailingSaleIsSkippedAndNamedAndTheOthersGo) {
    // The middle sale's time cannot be read, so its upload fails.
    AddSale(41, 1, "2024-03-17", "Transmitida");
    AddSale(42, 1, "2024-03-17", "Transmitida", "true, true, true", "xx:yy");
    AddSale(43, 1, "2024-03-17", "Transmitida");
    Lists("[" + Request(7, "2024-03-17") + "]", "[]");
    EXPECT_EQ(Process(), "");
    EXPECT_EQ(Flags(42), "true false false") << "left for the pending pass";
    EXPECT_EQ(Posted(), (Numbers{"5041", "5043"}));
    for (int sale : {41, 43}) EXPECT_EQ(Flags(sale), "true true false") << sale;
    EXPECT_EQ(Requests(kClosingsPath), 1u) << "the closing requests are still fetched";

    // One entry, naming the sale, with the reason the upload decision raised.
    std::string direct;
    // Calling the single-sale upload directly reproduces the same error text, so the skipped entry
    // can be compared word for word with messages::SaleSkipped.
    try {
        upload::ProcessaVenda(module, 42);
    } catch (const std::exception& e) {
        direct = e.what();
    }
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].codvenda, 42);
    EXPECT_EQ(skipped[0].message, messages::SaleSkipped(42, direct));
    EXPECT_THAT(direct, HasSubstr("xx:yy"));
}

TEST_F(ResendTest, ARequestWhoseSelectionFailsIsSkippedAndNamedAndTheOthersGo) {
    // Register 6 has the number 'A1'. According to the expected error, any selection for one
    // register converts register numbers to integers, and on that value it fails.
    database.Exec(
        "INSERT INTO caixa (codcaixa, numerocaixa, codmodeloserie) VALUES (6, 'A1', 1);"
        "INSERT INTO movimentoacumulado (codmovimentoacumulado, codcaixa, datafinal) VALUES "
        "(50, 6, '2024-03-14 10:00')");
    AddSale(9, 6, "2024-03-14", "Transmitida");

    // A register number that is not all digits fails every selection of one register.
    Lists("[" + Request(7, "2024-03-14") + "," + Request(0, "2024-03-13") + "]",
          "[" + Request(7, "2024-03-14") + "]");
    // The first movement request fails and is skipped with no codvenda. The second, every register
    // on the 13th, still uploads sale 5 (5005). The closing request for register 7 fails the same
    // way and makes the second skipped entry. The names are built with true for the movement
    // request and false for the closing request.
    EXPECT_EQ(Process(), "");
    EXPECT_EQ(Posted(), (Numbers{"5005"})) << "the second request is obeyed";
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].codvenda, std::nullopt);
    EXPECT_THAT(skipped[0].message, StartsWith(messages::ResendRequestSkipped(
                                        messages::ResendRequestName(true, "2024-03-14", 7), "")));
    EXPECT_THAT(skipped[1].message, StartsWith(messages::ResendRequestSkipped(
                                        messages::ResendRequestName(false, "2024-03-14", 7), "")));
    for (const upload::SkippedWork& w : skipped) {
        EXPECT_THAT(w.message, HasSubstr("invalid input syntax for type integer: \"A1\""));
    }
    EXPECT_EQ(LogTypes(), "GetReenvioMovimento,EnviarVenda,GetReenvioFechamento");

    // Every register: no number is converted, and that register's sale goes too.
    Reset();
    // With codigoCaja 0 no register number is converted, so 'A1' causes no error and sale 9 is
    // uploaded with the others.
    Lists("[" + Request(0, "2024-03-14") + "]", "[]");
    EXPECT_EQ(Process(), "");
    EXPECT_EQ(Posted(), (Numbers{"-5006", "5001", "5002", "5003", "5004", "5006", "5007", "5009"}));
    EXPECT_EQ(Flags(9), "true true false");
    EXPECT_THAT(skipped, IsEmpty());
}

// Each case expects a non-empty message and no POST at all. The log types show which answers were
// logged before the failure: a 503 or a closed connection on the movement list logs nothing, while
// a 401 is logged. A failed movement list means the closing list is never fetched. A fecha that is
// not ISO 8601 rejects the whole list, including its valid first element.
TEST_F(ResendTest, AListThatCannotBeObeyedEndsTheHandling) {
    struct Case {
        const char* name;
        Reply movements;
        Reply closings;
        std::string message;  // what it holds
        std::string logs;
        bool closingsAsked;
    };
    // A string codigoCaja is rejected as the wrong type rather than read as 0, which would mean
    // every register. A closing list answered with 204 is logged but is still not taken as an
    // empty list.
    const Case cases[] = {
        {"bare JSON number", Reply::Json(200, "5"), Reply::Json(200, "[]"),
         "The input value is not a valid Object", "GetReenvioMovimento", false},
        {"fecha that is not ISO 8601",
         Reply::Json(200, R"([{"codigoCaja":0,"fecha":"2024-03-14"},)"
                          R"({"codigoCaja":0,"fecha":"14/03/2024"}])"),
         Reply::Json(200, "[]"), "", "GetReenvioMovimento", false},
        {"server error", Reply::Json(503, "{}"), Reply::Json(200, "[]"),
         "HTTP/1.1 503 Service Unavailable", "", false},
        {"no answer", Reply::Close(), Reply::Json(200, "[]"), "REST request failed: ", "", false},
        {"credentials refused", Reply::Json(401, "[]"), Reply::Json(200, "[]"),
         messages::CredentialsRefused("HTTP/1.1 401"), "GetReenvioMovimento", false},
        {"closing list forbidden", Reply::Json(200, "[]"), Reply::Json(403, "[]"),
         messages::CredentialsRefused("HTTP/1.1 403"), "GetReenvioMovimento,GetReenvioFechamento",
         true},
        {"closing list is a bare string", Reply::Json(200, "[]"), Reply::Json(200, "\"x\""),
         "The input value is not a valid Object", "GetReenvioMovimento,GetReenvioFechamento", true},
        {"closing list fails", Reply::Json(200, "[]"), Reply::Close(),
         "REST request failed: ", "GetReenvioMovimento", true},
        // An answer that cannot be read, or of another status, is no empty list.
        {"HTML", Reply::Text(200, "<html><body>Manuten\u00e7\u00e3o</body></html>"),
         Reply::Json(200, "[]"),
         messages::AnswerUnreadable(std::string(messages::kMovementResendsRequest),
                                    std::string(messages::kAnswerNotJson)),
         "GetReenvioMovimento", false},
        {"truncated", Reply::Json(200, "[" + Request(7, "2024-03-14") + "," + "{\"codigoCa"),
         Reply::Json(200, "[]"),
         messages::AnswerUnreadable(std::string(messages::kMovementResendsRequest),
                                    std::string(messages::kAnswerNotJson)),
         "GetReenvioMovimento", false},
        {"nested 100,000 deep",
         Reply::Json(200, std::string(100000, '[') + std::string(100000, ']')),
         Reply::Json(200, "[]"),
         messages::AnswerUnreadable(std::string(messages::kMovementResendsRequest),
                                    messages::AnswerTooDeep(json::kMaxJsonDepth)),
         "GetReenvioMovimento", false},
        {"a codigoCaja that is no number, which would read as every register",
         Reply::Json(200, R"([{"codigoCaja":"sete","fecha":"2024-03-14"}])"),
         Reply::Json(200, "[]"),
         messages::AnswerUnreadable(
             std::string(messages::kMovementResendsRequest),
             messages::AnswerWrongType("[0].codigoCaja", std::string(messages::kJsonText),
                                       std::string(messages::kJsonWholeNumber))),
         "GetReenvioMovimento", false},
        {"Items that is an object", Reply::Json(200, R"({"Items":{"codigoCaja":7}})"),
         Reply::Json(200, "[]"),
         messages::AnswerUnreadable(
             std::string(messages::kMovementResendsRequest),
             messages::AnswerWrongType("Items", std::string(messages::kJsonObject),
                                       std::string(messages::kJsonList))),
         "GetReenvioMovimento", false},
        {"404", Reply::Json(404, R"({"message":"not found"})"), Reply::Json(200, "[]"),
         messages::AnswerStatusNot200(std::string(messages::kMovementResendsRequest), 404,
                                      "Not Found"),
         "GetReenvioMovimento", false},
        {"closing list 500", Reply::Json(200, "[]"), Reply::Json(500, "{}"),
         "HTTP/1.1 500 Internal Server Error " +
             messages::OnRequest(std::string(messages::kClosingResendsRequest)),
         "GetReenvioMovimento", true},
        {"closing list 204", Reply::Json(200, "[]"), Reply::Json(204, ""),
         messages::AnswerStatusNot200(std::string(messages::kClosingResendsRequest), 204,
                                      "No Content"),
         "GetReenvioMovimento,GetReenvioFechamento", true},
    };
    // Each case installs its own pair of answers, and server.On replaces the earlier case's
    // answers for the same path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        server.On("GET", kMovementsPath, c.movements);
        server.On("GET", kClosingsPath, c.closings);
        const std::string message = Process();
        EXPECT_NE(message, "");
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_EQ(LogTypes(), c.logs);
        EXPECT_EQ(Requests(kClosingsPath) > 0, c.closingsAsked);
        EXPECT_THAT(Posted(), IsEmpty()) << "no request of a list that failed is obeyed";
    }
}

// Each requested sale waits out the time-outs of a silent service: three in a row end the
// resend, and the rest wait for the next check, which asks for both lists again. Between two
// sales the pass also looks for a stop.
TEST_F(ResendTest, ASilentServiceOrAStopEndsTheResendBetweenTwoSales) {
    // Sales 50 to 55 are at register 1 on the 18th. With sales 4 and 6 of register 8 on the 14th,
    // the two requests cover eight sales.
    for (int codvenda = 50; codvenda < 56; ++codvenda) {
        AddSale(codvenda, 1, "2024-03-18", "Transmitida");
    }
    struct Case {
        const char* name;
        std::function<Reply(int n)> post;  // the answer to the n-th movement (from 1)
        std::size_t stopAfter;             // movements posted before a stop
        std::size_t posted;
        std::string message;  // its start; empty: none
        bool closingsAsked;
    };
    // When nothing answers, the third silence in a row ends the resend: three sales were tried,
    // and the message names the 5 left (6 + 2 − 3). A 500 is an answer, so at most two silences
    // come in a row and the pass goes on to the closing list. With the stop, the check sees two
    // posts after the second sale, so exactly two are posted and the closing list is never asked
    // for.
    const Case cases[] = {
        {"nothing answered", [](int) { return Reply::Close(); }, 99, 3,
         messages::PassSilenced(3, messages::kResendPass, 5, messages::kResendLeft), false},
        {"every third answered 500",
         [](int n) { return n % 3 == 0 ? Reply::Json(500, "{}") : Reply::Close(); }, 99, 8, "",
         true},
        {"a stop", [](int) { return Reply::Json(200, "{}"); }, 2, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Six sales of register 7 that day, then the two of register 8 on the 14th.
        Lists("[" + Request(7, "2024-03-18") + "," + Request(8, "2024-03-14") + "]", "[]");
        // The counter is shared by the server's handler, which increments it once per POST, and by
        // the stop check, which reads it.
        std::atomic<int> posts{0};
        server.SetFallback([&](const sandbox::ReceivedRequest& r) {
            return r.method == "POST" ? c.post(++posts) : Reply::Json(404, "{}");
        });
        upload::UploadPass pass(
            [&] { return static_cast<std::size_t>(posts.load()) >= c.stopAfter; });
        // Each request status reaches pass.Heard, which is what the silence count in this test
        // depends on. The listener captures `pass` by reference, so it is cleared before `pass`
        // goes out of scope at the end of the iteration.
        module.SetRequestListener([&](int status) { pass.Heard(status); });
        const std::string message = Failure([&] { ProcessaReenvios(module, pass); });
        module.SetRequestListener({});
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Posted().size(), c.posted);
        EXPECT_EQ(Requests(kClosingsPath) > 0, c.closingsAsked);
    }
}

// The promotion check against the sandbox service: promotions of both states, one movement and
// one closing request.
TEST_F(ResendTest, PromotionCheckStoresPromotionsAndUploadsTheRequestedSalesAgain) {
    // The sandbox service answers from these files: one per promotion state and one per request
    // list.
    monitor::testing::TempDir data;
    using monitor::testing::WriteFile;
    WriteFile(data / "promociones-ACEPTADA.json",
              R"({"results":[{"id":9001,"titulo":"Leve 3 pague 2","tipo":"LLEVA_PAGA",)"
              R"("autor":{"descripcion":"Scanntech"},"limitePromocionesPorTicket":5,)"
              R"("vigenciaDesde":"2024-01-01T00:00:00.000-03:00",)"
              R"("vigenciaHasta":"2024-12-31T23:59:59.000-03:00"},)"
              R"({"id":9002,"titulo":"Sabonete","tipo":"DESCUENTO_VARIABLE"}],"total":2})");
    WriteFile(data / "promociones-RECHAZADA.json",
              R"({"results":[{"id":9101,"titulo":"Biscoito","tipo":"DESCUENTO_VARIABLE"}]})");
    WriteFile(data / "solicitudes-movimientos.json",
              R"([{"codigoCaja":7,"fecha":"2024-03-14T00:00:00.000Z","tipo":"MOVIMIENTOS"}])");
    WriteFile(data / "solicitudes-cierresDiarios.json",
              R"([{"codigoCaja":0,"fecha":"2024-03-14T00:00:00.000Z","tipo":"CIERRES"}])");
    database.Exec(
        "INSERT INTO movimentoacumulado (codmovimentoacumulado, codcaixa, datafinal) VALUES "
        "(10, 1, '2024-03-14 08:00'), (11, 1, '2024-03-14 22:00')");
    // The fallback captures `service` by reference, so the server has to stop before `service` is
    // destroyed.
    sandbox::ScanntechService service(data.Path());
    server.SetFallback([&](const sandbox::ReceivedRequest& r) { return service.Handle(r); });

    upload::UploadPass pass;
    // Promotions are imported before the resends are handled, which gives the log order checked
    // below.
    ASSERT_EQ(Failure([&] {
                  ImportaPromocoes(module);
                  ProcessaReenvios(module, pass);
              }),
              "");

    // 2024-12-31T23:59:59 at -03:00 is 02:59:59 UTC on 2025-01-01, so the stored end day is
    // 2025-01-01, and the start at midnight -03:00 stays 2024-01-01. Promotions without validity
    // dates are stored with 1899-12-30.
    EXPECT_EQ(Scalar("SELECT string_agg(id || ' ' || status || ' ' || titulo || ' ' || "
                     "datainicio || ' ' || datafim, '; ' ORDER BY id) FROM promocaoscanntech"),
              "9001 ACEPTADA Leve 3 pague 2 2024-01-01 2025-01-01; "
              "9002 ACEPTADA Sabonete 1899-12-30 1899-12-30; "
              "9101 RECHAZADA Biscoito 1899-12-30 1899-12-30");
    EXPECT_EQ(Scalar("SELECT string_agg(tipo || ' ' || codigoresposta || ' ' || "
                     "regexp_replace(resource, '^.*/', ''), '; ' ORDER BY id) FROM logst "
                     "WHERE tipo <> 'EnviarVenda'"),
              "PROMOCAO 200 ACEPTADA; PROMOCAO 200 RECHAZADA; "
              "GetReenvioMovimento 200 movimientos; GetReenvioFechamento 200 cierresDiarios");
    // Only sales 1 to 3 (register 7 on the 14th) are uploaded again. The closing request for every
    // register uploads nothing.
    EXPECT_EQ(LogTypes(),
              "PROMOCAO,PROMOCAO,GetReenvioMovimento,EnviarVenda,EnviarVenda,EnviarVenda,"
              "GetReenvioFechamento");
    EXPECT_EQ(Scalar("SELECT string_agg(codvenda || ' ' || codigoresposta, ',' ORDER BY codvenda) "
                     "FROM logst WHERE tipo = 'EnviarVenda'"),
              "1 200,2 200,3 200");
    // The three sales of register 7 that day reached the service again.
    std::istringstream lines(monitor::testing::ReadFile(service.MovementsFile()));
    Numbers numbers;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("\"numero\":\"") + 10;
        numbers.push_back(line.substr(at, line.find('"', at) - at));
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (Numbers{"5001", "5002", "5003"}));
    // The requested sales lose only their cancellation flag. Sales 4 to 7, which no movement
    // request covered, keep all three flags.
    for (int sale : {1, 2, 3}) EXPECT_EQ(Flags(sale), "true true false") << sale;
    for (int sale : {4, 5, 6, 7}) EXPECT_EQ(Flags(sale), "true true true") << sale;
    // Stopping here ensures no request reaches `service` after it is destroyed, since `service` is
    // a local but the server is a fixture member that outlives it.
    server.Stop();  // before the service goes
}

}  // namespace
}  // namespace monitor::promotions
