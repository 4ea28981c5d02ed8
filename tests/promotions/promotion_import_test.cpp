// The promotion import against a private database and the sandbox service: which answers store
// what, the columns of promocaoscanntech, failures, and large or hostile pages.

#include "promotions/promotion_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <utility>
#include <vector>

#include "common/messages_pt.h"
#include "json/json_value.h"
#include "promotions_fixture.h"

namespace monitor::promotions {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::kAceptadaPath;
using testing::kRechazadaPath;
using ::testing::StartsWith;

// Builds one promotion object from an id and, optionally, extra members already written as JSON
// text.
std::string Promotion(int id, const std::string& members = "") {
    return "{\"id\":" + std::to_string(id) + (members.empty() ? "" : "," + members) + "}";
}

// Joins the promotions into results and sets total to their count; an empty list gives results []
// and total 0.
std::string Page(const std::vector<std::string>& promotions) {
    std::string results;
    for (const std::string& p : promotions) results += (results.empty() ? "" : ",") + p;
    return "{\"results\":[" + results + "],\"total\":" + std::to_string(promotions.size()) + "}";
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The stored columns but jsonpromocao, separated by "|".
const std::string kSummary =
    "titulo || '|' || descricao || '|' || tipo || '|' || autor || '|' || datainicio || '|' || "
    "datafim || '|' || quantidademaxima || '|' || status";

// Answers the two promotion requests on the sandbox server and reads promocaoscanntech back as
// text, using the Scalar, Count, LogRows and Requests helpers of the base fixture.
class PromotionImportTest : public testing::ScanntechStoreTest {
  protected:
    // Answers both states with status 200 and the given bodies; a second call replaces the earlier
    // answers, which the first test relies on for its second import.
    void Answer(const std::string& aceptada, const std::string& rechazada) {
        server.On("GET", kAceptadaPath, Reply::Json(200, aceptada));
        server.On("GET", kRechazadaPath, Reply::Json(200, rechazada));
    }
    // Runs the import on the fixture's module and returns its failure message; the tests take an
    // empty string as success.
    std::string Import() {
        return Failure([&] { ImportaPromocoes(module); });
    }
    // column is any SQL expression over the alias p, pasted into the query as it is. COALESCE
    // turns SQL NULL into <null>, so a NULL differs from empty text. Because || yields NULL when
    // any part is NULL, kSummary shows <null> whenever one of its columns is NULL.
    std::string Column(int id, const std::string& column) const {
        return Scalar("SELECT COALESCE((" + column +
                      ")::text, '<null>') FROM promocaoscanntech p "
                      "WHERE id = " +
                      std::to_string(id));
    }
    /** Every row with every column, for comparing the whole table. */
    std::string Table() const {
        // The text of every row, ordered by id, lets two states of the whole table be compared.
        return Scalar("SELECT string_agg(p::text, E'\\n' ORDER BY id) FROM promocaoscanntech p");
    }
};

TEST_F(PromotionImportTest, SamePromotionIsInsertedThenUpdatedWhenItChangesState) {
    Answer(Page({Promotion(10, R"("titulo":"Leve 3 pague 2","descripcion":"Refrigerante",)"
                               R"("tipo":"LLEVA_PAGA","autor":{"descripcion":"Scanntech"},)"
                               R"("vigenciaDesde":"2024-01-01","vigenciaHasta":"2024-01-31",)"
                               R"("limitePromocionesPorTicket":5)"),
                 Promotion(11, R"("titulo":"Outra")")}),
           Page({}));
    // The first import stores both states' pages; both rows get ACEPTADA, and the date-only
    // vigencia values are stored as those dates.
    ASSERT_EQ(Import(), "");
    EXPECT_EQ(Column(10, kSummary),
              "Leve 3 pague 2|Refrigerante|LLEVA_PAGA|Scanntech|2024-01-01|2024-01-31|5|ACEPTADA");
    // Keeps the whole row of promotion 11, to show later that it was not touched.
    const std::string eleven = Column(11, "p::text");

    // The next check lists promotion 10 as rejected, with other contents, and 11 nowhere.
    Answer(Page({}), Page({Promotion(10, R"("titulo":"Leve 3","descripcion":"Suco",)"
                                         R"("tipo":"PRECIO_FIJO","vigenciaDesde":"2024-02-01")")}));
    ASSERT_EQ(Import(), "");
    // Still two rows: the rejected 10 updates its existing row instead of adding one.
    EXPECT_EQ(Count("SELECT count(*) FROM promocaoscanntech"), 2);
    // Every column of row 10 takes the new answer's value. The missing autor becomes empty text,
    // not NULL, or the whole summary would be <null>. The missing end date becomes 1899-12-30 and
    // the missing limit 0.
    EXPECT_EQ(Column(10, kSummary), "Leve 3|Suco|PRECIO_FIJO||2024-02-01|1899-12-30|0|RECHAZADA");
    // jsonpromocao is also replaced with the new promotion's text.
    EXPECT_THAT(Column(10, "jsonpromocao"), HasSubstr(R"("titulo":"Leve 3",)"));
    EXPECT_EQ(Column(11, "p::text"), eleven) << "a promotion no longer listed keeps its row";
    // Each import logs one row per request, ACEPTADA before RECHAZADA, each with status 200.
    EXPECT_EQ(LogRows(),
              "PROMOCAO 200 ACEPTADA -; PROMOCAO 200 RECHAZADA -; "
              "PROMOCAO 200 ACEPTADA -; PROMOCAO 200 RECHAZADA -");
}

TEST_F(PromotionImportTest, ImportingTheSameAnswerTwiceLeavesTheRowsAsTheyWere) {
    Answer(Page({Promotion(1, R"("titulo":"Um","vigenciaDesde":"2023-12-01T00:00:00-03:00")"),
                 Promotion(2, R"("titulo":"Dois")")}),
           Page({Promotion(3, R"("titulo":"Tr\u00eas")")}));
    ASSERT_EQ(Import(), "");
    const std::string first = Table();
    ASSERT_EQ(Import(), "");
    // A second import of the same answers must change no column of any row, dates and JSON
    // included.
    EXPECT_EQ(Table(), first);
    EXPECT_EQ(Count("SELECT count(*) FROM promocaoscanntech"), 3);
    // Two imports with two requests each give four log rows.
    EXPECT_EQ(Count("SELECT count(*) FROM logst"), 4);
}

TEST_F(PromotionImportTest, AnAnswerWithoutPromotionsStoresNothingAndTheOtherStateIsStillAsked) {
    struct Case {
        const char* name;
        Reply reply;
        std::string resposta;  // logged when the status is not 200
    };
    // None of these answers holds a promotion to store, and none may fail the import: empty
    // results, no results member, results spelled with a capital R (so id 9 is ignored), an empty
    // body, JSON null and a null results.
    const Case cases[] = {
        {"empty results", Reply::Json(200, R"({"results":[],"total":0})"), "<null>"},
        {"no results member", Reply::Json(200, R"({"total":3})"), "<null>"},
        {"results spelled Results", Reply::Json(200, R"({"Results":[{"id":9}],"total":1})"),
         "<null>"},
        {"empty body", Reply::Json(200, ""), "<null>"},
        {"JSON null", Reply::Json(200, "null"), "<null>"},
        {"a null results", Reply::Json(200, R"({"results":null})"), "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so that each case starts from nothing.
        database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
        server.On("GET", kAceptadaPath, c.reply);
        // The other state still gets a page with one promotion, and that promotion must be stored.
        server.On("GET", kRechazadaPath, Reply::Json(200, Page({Promotion(20)})));
        ASSERT_EQ(Import(), "");
        EXPECT_EQ(Scalar("SELECT string_agg(id || ' ' || status, ',') FROM promocaoscanntech"),
                  "20 RECHAZADA");
        // The log row keeps the status of the answer even when the answer stored nothing.
        EXPECT_EQ(LogRows(), "PROMOCAO " + std::to_string(c.reply.status) +
                                 " ACEPTADA -; PROMOCAO 200 RECHAZADA -");
        // With status 200 the answer body is not kept in resposta.
        EXPECT_EQ(Scalar("SELECT COALESCE(resposta, '<null>') FROM logst ORDER BY id LIMIT 1"),
                  c.resposta);

        // And the other way round: each state's answer is read on its own.
        database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
        server.On("GET", kAceptadaPath, Reply::Json(200, Page({Promotion(21)})));
        server.On("GET", kRechazadaPath, c.reply);
        ASSERT_EQ(Import(), "");
        EXPECT_EQ(Scalar("SELECT string_agg(id || ' ' || status, ',') FROM promocaoscanntech"),
                  "21 ACEPTADA");
        // Both requests are still logged when the empty answer is the second one.
        EXPECT_EQ(Count("SELECT count(*) FROM logst"), 2);
    }
}

// An answer that cannot be read, or whose status is not 200, is no empty page: the import
// fails with the request, the status and what was wrong, stores nothing and asks no more.
TEST_F(PromotionImportTest, AnAnswerThatCannotBeReadOrIsNot200FailsNamingItsRequest) {
    const std::string request = messages::PromotionsRequest("ACEPTADA");
    // Builds the message for an ACEPTADA answer that cannot be read, with the given reason.
    const auto unreadable = [&](const std::string& why) {
        return messages::AnswerUnreadable(request, why);
    };
    // Builds the reason for a member of the wrong JSON type from its path, the type found and the
    // type wanted.
    const auto wrongType = [&](const std::string& member, std::string_view found,
                               std::string_view expected) {
        return unreadable(
            messages::AnswerWrongType(member, std::string(found), std::string(expected)));
    };
    // A valid two-promotion page; one case cuts its last 12 characters off, and another sends it
    // whole with status 201.
    const std::string page = Page({Promotion(1), Promotion(2, R"("titulo":"Leve 3")")});
    struct Case {
        const char* name;
        Reply reply;
        std::string message;
        bool logged;
    };
    // Each case answers ACEPTADA, and the import must stop there. Arrays nested 100,000 deep are
    // refused at kMaxJsonDepth. An empty member path names the page itself. An id of 1.5 is
    // refused as not whole, while EachColumnIsStoredByItsRule shows a limit of 2.0 only set to 0.
    // A 201 fails even with a valid page, since only 200 is accepted. A 500 fails with its status
    // line and leaves no log row.
    const Case cases[] = {
        {"HTML", Reply::Text(200, "<html><body>Manuten\u00e7\u00e3o</body></html>"),
         unreadable(std::string(messages::kAnswerNotJson)), true},
        {"truncated", Reply::Json(200, page.substr(0, page.size() - 12)),
         unreadable(std::string(messages::kAnswerNotJson)), true},
        {"nested 100,000 deep",
         Reply::Json(200,
                     "{\"results\":" + std::string(100000, '[') + std::string(100000, ']') + "}"),
         unreadable(messages::AnswerTooDeep(json::kMaxJsonDepth)), true},
        {"results that is an object", Reply::Json(200, R"({"results":{"id":1}})"),
         wrongType("results", messages::kJsonObject, messages::kJsonList), true},
        {"a bare array", Reply::Json(200, R"([{"id":9}])"),
         wrongType("", messages::kJsonList, messages::kJsonObject), true},
        {"a promotion that is a number", Reply::Json(200, R"({"results":[{"id":1},7]})"),
         wrongType("results[1]", messages::kJsonNumber, messages::kJsonObject), true},
        {"an id that is text", Reply::Json(200, R"({"results":[{"id":1},{"id":"dez"}]})"),
         wrongType("results[1].id", messages::kJsonText, messages::kJsonWholeNumber), true},
        {"an id with a fraction", Reply::Json(200, R"({"results":[{"id":1.5}]})"),
         wrongType("results[0].id", messages::kJsonNumber, messages::kJsonWholeNumber), true},
        // The page is read as it is parsed; what is wrong later in it still comes first.
        {"a bad date, then the end cut off",
         Reply::Json(200, R"({"results":[{"id":1,"vigenciaDesde":"ontem"},{"id":2})"),
         unreadable(std::string(messages::kAnswerNotJson)), true},
        {"a bad date, then an id that is text",
         Reply::Json(200, R"({"results":[{"id":1,"vigenciaDesde":"ontem"},{"id":"dez"}]})"),
         wrongType("results[1].id", messages::kJsonText, messages::kJsonWholeNumber), true},
        {"404", Reply::Json(404, R"({"message":"not found"})"),
         messages::AnswerStatusNot200(request, 404, "Not Found"), true},
        {"201", Reply::Json(201, page), messages::AnswerStatusNot200(request, 201, "Created"),
         true},
        {"500", Reply::Json(500, R"({"error":"boom"})"),
         "HTTP/1.1 500 Internal Server Error " + messages::OnRequest(request), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
        // Clearing the recorded requests lets Requests count only this import's calls.
        server.ClearRequests();
        server.On("GET", kAceptadaPath, c.reply);
        server.On("GET", kRechazadaPath, Reply::Json(200, Page({Promotion(20)})));
        // The message must match exactly, not only contain the reason.
        EXPECT_EQ(Import(), c.message);
        EXPECT_EQ(Count("SELECT count(*) FROM promocaoscanntech"), 0);
        // Failed answers that carry a status are logged with it; the 500 case leaves no log row.
        EXPECT_EQ(LogRows(),
                  c.logged ? "PROMOCAO " + std::to_string(c.reply.status) + " ACEPTADA -" : "");
        EXPECT_EQ(Requests(kRechazadaPath), 0u) << "RECHAZADA must not be asked";
    }
}

TEST_F(PromotionImportTest, TheFirstFailureEndsTheImportWithItsOwnMessage) {
    struct Case {
        const char* name;
        Reply aceptada;
        std::string message;  // what the message holds
        std::string stored;   // ids left in the table
        std::string logs;     // logst rows
    };
    // Promotion 13 breaks a constraint of the table: a database error in the middle of a page.
    database.Exec("ALTER TABLE promocaoscanntech ADD CONSTRAINT not13 CHECK (id <> 13)");
    // message is matched as a substring, so an empty one only requires that the import fails, as
    // for the bad date. That bad date stores nothing, not even promotion 1, so the page is read
    // whole before any row is stored. Only the database error leaves a row: 12 stays, 13 is
    // refused and 14 is never reached, so rows already written are not undone. 401 and 403 are
    // logged; a closed connection and a 500 are not.
    const Case cases[] = {
        {"bare JSON number", Reply::Json(200, "5"), "The input value is not a valid Object", "",
         "PROMOCAO 200 ACEPTADA -"},
        {"bare JSON string", Reply::Json(200, "\"ok\""), "The input value is not a valid Object",
         "", "PROMOCAO 200 ACEPTADA -"},
        {"date that is not ISO 8601 in the second promotion",
         Reply::Json(200, Page({Promotion(1), Promotion(2, R"("vigenciaHasta":"31/12/2023")")})),
         "", "", "PROMOCAO 200 ACEPTADA -"},
        {"server error", Reply::Json(500, R"({"error":"boom"})"),
         "HTTP/1.1 500 Internal Server Error", "", ""},
        {"no answer", Reply::Close(), "REST request failed: ", "", ""},
        // Wrong credentials are no empty page: the exchange is logged and the check fails.
        {"credentials refused", Reply::Json(401, R"({"message":"Unauthorized"})"),
         messages::CredentialsRefused("HTTP/1.1 401 Unauthorized"), "", "PROMOCAO 401 ACEPTADA -"},
        {"access forbidden", Reply::Json(403, "{}"),
         messages::CredentialsRefused("HTTP/1.1 403 Forbidden"), "", "PROMOCAO 403 ACEPTADA -"},
        {"database error while storing",
         Reply::Json(200, Page({Promotion(12), Promotion(13), Promotion(14)})),
         "ERROR:  new row for relation \"promocaoscanntech\" violates check constraint", "12",
         "PROMOCAO 200 ACEPTADA -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
        server.ClearRequests();
        server.On("GET", kAceptadaPath, c.aceptada);
        server.On("GET", kRechazadaPath, Reply::Json(200, Page({Promotion(20)})));
        const std::string message = Import();
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_NE(message, "");
        EXPECT_EQ(Scalar("SELECT COALESCE(string_agg(id::text, ','), '') FROM promocaoscanntech"),
                  c.stored);
        EXPECT_EQ(LogRows(), c.logs);
        EXPECT_EQ(Requests(kRechazadaPath), 0u) << "RECHAZADA must not be asked";
    }

    // A failure of the second state keeps what the first stored.
    database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
    // RECHAZADA answers a bare number after ACEPTADA has succeeded.
    Answer(Page({Promotion(1)}), "7");
    EXPECT_EQ(Import(), messages::AnswerUnreadable(messages::PromotionsRequest("RECHAZADA"),
                                                   "The input value is not a valid Object"));
    EXPECT_EQ(Scalar("SELECT string_agg(id || ' ' || status, ',') FROM promocaoscanntech"),
              "1 ACEPTADA");
    // Both requests were logged, although the second one failed.
    EXPECT_EQ(Count("SELECT count(*) FROM logst"), 2);
}

TEST_F(PromotionImportTest, EachColumnIsStoredByItsRule) {
    // 300 characters, more than the 255 the title column keeps.
    const std::string digits300 = Repeat("0123456789", 30);
    // 300 escaped characters, each one character but two UTF-8 bytes.
    const std::string cedilla300 = Repeat("\\u00e7", 300);
    struct Case {
        const char* name;
        std::string members;
        std::vector<std::pair<std::string, std::string>> columns;  // SQL expression, text
        std::vector<std::string> jsonHas;
    };
    // Worked values: 2023-12-31T23:59:59-03:00 is 2024-01-01T02:59:59Z, so datafim is 2024-01-01.
    // Missing or empty dates store 1899-12-30 while the JSON keeps "". A compact 20240301 is
    // accepted. A limit of 2.0 gives 0 but the text "4" gives 4. Titles and descriptions are cut
    // to 255 characters, tipo to 50 and autor to 100, counted in characters, so 300 two-byte
    // characters keep 255 characters and 510 bytes. jsonpromocao keeps the whole text.
    const std::vector<Case> cases = {
        {"dates with offsets are shifted to UTC",
         R"("vigenciaDesde":"2023-12-01T00:00:00.000-03:00",)"
         R"("vigenciaHasta":"2023-12-31T23:59:59-03:00")",
         {{"datainicio", "2023-12-01"}, {"datafim", "2024-01-01"}},
         {R"("vigenciaDesde":"2023-12-01T03:00:00.000Z","vigenciaHasta":"2024-01-01T02:59:59.000Z")"}},
        {"a date without time or zone",
         R"("vigenciaDesde":"2024-02-29","vigenciaHasta":"20240301")",
         {{"datainicio", "2024-02-29"}, {"datafim", "2024-03-01"}},
         {R"("vigenciaDesde":"2024-02-29T00:00:00.000Z")"}},
        {"missing dates",
         "",
         {{"datainicio", "1899-12-30"}, {"datafim", "1899-12-30"}},
         {R"("vigenciaDesde":"","vigenciaHasta":"")"}},
        {"empty dates",
         R"("vigenciaDesde":"","vigenciaHasta":"")",
         {{"datainicio", "1899-12-30"}, {"datafim", "1899-12-30"}},
         {R"("vigenciaDesde":"","vigenciaHasta":"")"}},
        {"no autor and no detalles",
         R"("titulo":"x")",
         {{"autor", ""}},
         {R"({"autor":{"descripcion":""},"descripcion":"",)"
          R"("detalles":{"beneficios":{"items":[]},"condiciones":{"items":[]},)"
          R"("descuento":0,"paga":0,"precio":0},)"}},
        {"null autor",
         R"("autor":null,"detalles":null)",
         {{"autor", ""}},
         {R"({"autor":null,"descripcion":"","detalles":null,)"}},
        {"limite 2.0 is not an integer",
         R"("limitePromocionesPorTicket":2.0)",
         {{"quantidademaxima", "0"}},
         {R"("limitePromocionesPorTicket":0,)"}},
        {"limite as a string",
         R"("limitePromocionesPorTicket":"4")",
         {{"quantidademaxima", "4"}},
         {}},
        {"300-character title",
         "\"titulo\":\"" + digits300 + "\"",
         {{"titulo", digits300.substr(0, 255)}},
         {"\"titulo\":\"" + digits300 + "\""}},
        {"300 two-byte characters",
         "\"descripcion\":\"" + cedilla300 + "\"",
         {{"char_length(descricao)", "255"}, {"octet_length(descricao)", "510"}},
         {"\"descripcion\":\"" + Repeat("\\u00E7", 300) + "\""}},
        {"long tipo and autor",
         "\"tipo\":\"" + Repeat("t", 60) + "\",\"autor\":{\"descripcion\":\"" + Repeat("a", 150) +
             "\"}",
         {{"tipo", Repeat("t", 50)}, {"autor", Repeat("a", 100)}},
         {}},
        {"characters outside Windows-1252",
         R"("titulo":"Caf\u00e9 \u2603 \ud83d\ude00 \u20ac","descripcion":"Pre\u00e7o \u0141")",
         {{"titulo", "Caf\xc3\xa9 ? ? \xe2\x82\xac"}, {"descricao", "Pre\xc3\xa7o ?"}},
         {R"("titulo":"Caf\u00E9 \u2603 \uD83D\uDE00 \u20AC")"}},
        {"quotes, backslashes and SQL",
         R"("titulo":"O'Brien \"3x\" C:\\tmp'); DROP TABLE promocaoscanntech; --",)"
         R"("tipo":"' OR '1'='1")",
         {{"titulo", R"(O'Brien "3x" C:\tmp'); DROP TABLE promocaoscanntech; --)"},
          {"tipo", "' OR '1'='1"}},
         {R"("titulo":"O'Brien \"3x\" C:\\tmp'); DROP TABLE promocaoscanntech; --")"}},
        {"a NUL character",
         R"("titulo":"a\u0000b")",
         {{"titulo", "a?b"}},
         {R"("titulo":"a\u0000b")"}},
        {"undeclared members are dropped",
         R"("extra":{"x":1},"titulo":"t","detalles":{"precio":9.90,"outro":[1],)"
         R"("condiciones":{"items":[{"cantidad":2,"articulos":[{"nombre":"N","codigoBarras":"7"}]}]}})",
         {{"position('extra' in jsonpromocao) + position('outro' in jsonpromocao)", "0"}},
         {R"("detalles":{"beneficios":{"items":[]},"condiciones":{"items":[{"articulos":[)"
          R"({"codigoBarras":"7","nombre":"N"}],"cantidad":2}]},"descuento":0,"paga":0,)"
          R"("precio":9.9},)"}},
    };
    std::vector<std::string> promotions{"null"};  // a null element stores nothing
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Ids start at 100, so each case's row is found from its index.
        promotions.push_back(Promotion(100 + static_cast<int>(i), cases[i].members));
    }
    Answer(Page(promotions), Page({}));
    ASSERT_EQ(Import(), "");
    // The null element adds no row, so the count equals the number of cases.
    EXPECT_EQ(Count("SELECT count(*) FROM promocaoscanntech"), static_cast<int>(cases.size()));
    // In the columns, characters with no Windows-1252 byte become '?', a NUL and a surrogate pair
    // included, each as one '?'; the JSON keeps them escaped in upper-case hex. Quotes,
    // backslashes and SQL text are stored exactly as given.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int id = 100 + static_cast<int>(i);
        for (const auto& [column, expected] : c.columns) EXPECT_EQ(Column(id, column), expected);
        const std::string json = Column(id, "jsonpromocao");
        for (const std::string& part : c.jsonHas) EXPECT_THAT(json, HasSubstr(part));
        // Every promotion here came from the ACEPTADA page.
        EXPECT_EQ(Column(id, "status"), "ACEPTADA");
    }
}

TEST_F(PromotionImportTest, TenThousandPromotionsAreAllStored) {
    std::vector<std::string> promotions;
    // Each promotion has its own title, so count(DISTINCT titulo) shows that no two were merged.
    for (int id = 1; id <= 10000; ++id) {
        promotions.push_back(Promotion(
            id, R"("titulo":"Promo )" + std::to_string(id) +
                    R"(","autor":{"descripcion":"Scanntech"},"tipo":"LLEVA_PAGA",)"
                    R"("vigenciaDesde":"2024-01-01T00:00:00.000-03:00",)"
                    R"("vigenciaHasta":"2024-12-31T23:59:59.000-03:00",)"
                    R"("detalles":{"paga":2,"condiciones":{"items":[{"cantidad":3,)"
                    R"("articulos":[{"codigoBarras":"7894900011517","nombre":"Cola 2L"}]}]}})"));
    }
    Answer(Page(promotions), Page({}));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Import(), "");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ timing ] 10000 promotions imported in " << seconds << " s\n";
    // RecordProperty adds the measured time to the test's XML report.
    RecordProperty("seconds", std::to_string(seconds));
    // 2024-12-31T23:59:59-03:00 is stored as 2025-01-01 after the shift to UTC, so the WHERE
    // clause finds every row only if each one was shifted.
    EXPECT_EQ(Scalar("SELECT count(*) || ' ' || min(id) || ' ' || max(id) || ' ' || "
                     "count(DISTINCT titulo) FROM promocaoscanntech WHERE datafim = '2025-01-01'"),
              "10000 1 10000 10000");
    // The import of 10,000 promotions must finish within 120 seconds.
    EXPECT_LT(seconds, 120.0);
}

TEST_F(PromotionImportTest, AFiftyMegabytePageIsReadAndStored) {
    // 200 promotions of about 250 KB each: long article lists, within the client's 64 MB.
    const std::string article =
        R"({"codigoBarras":"7894900011517","nombre":")" + Repeat("x", 200) + R"("})";
    std::string articles;
    // Each article is 244 bytes plus a comma, so 1,100 of them give about 269 KB per promotion and
    // 200 promotions give about 54 MB, which the asserts below keep between 50 MB and 64 MiB.
    for (int i = 0; i < 1100; ++i) articles += (articles.empty() ? "" : ",") + article;
    std::vector<std::string> promotions;
    for (int id = 1; id <= 200; ++id) {
        promotions.push_back(Promotion(id, R"("titulo":"Grande","detalles":{"condiciones":)"
                                           R"({"items":[{"cantidad":1,"articulos":[)" +
                                               articles + "]}]}}"));
    }
    const std::string page = Page(promotions);
    ASSERT_GT(page.size(), 50u * 1000 * 1000);
    ASSERT_LT(page.size(), 64u * 1024 * 1024);
    Answer(page, Page({}));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Import(), "");
    std::cout << "[ timing ] " << page.size() / 1e6 << " MB page imported in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
              << " s\n";
    // The stored JSON adds up to more than 50 MB, so the article lists were kept whole and not cut
    // like the text columns.
    EXPECT_EQ(Scalar("SELECT count(*) || ' ' || (sum(octet_length(jsonpromocao)) > 50000000) "
                     "FROM promocaoscanntech"),
              "200 true");

    // Past the client's bound the request fails, before anything is logged or stored.
    database.Exec("DELETE FROM promocaoscanntech; DELETE FROM logst");
    Reply huge = Reply::Json(200, "");
    // A body of 65 MiB, one MiB past the 64 MiB bound that the page size was kept under above.
    huge.generatedBytes = 65ULL * 1024 * 1024;
    server.On("GET", kAceptadaPath, huge);
    EXPECT_THAT(Import(), StartsWith("REST request failed: "));
    EXPECT_EQ(Count("SELECT count(*) FROM promocaoscanntech"), 0);
    // When the request itself fails, neither a promotion row nor a log row is written.
    EXPECT_EQ(Count("SELECT count(*) FROM logst"), 0);
}

}  // namespace
}  // namespace monitor::promotions
