// The per-sale decision: which movements go to the sandbox service, and which flags the
// answers leave in venda, against a private database.

#include "upload/sale_upload.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "upload_fixture.h"

namespace monitor::upload {
namespace {

using testing::UploadTest;
using Numbers = std::vector<std::string>;

// Each case adds a fresh sale with the given fiscal status and flags, scripts the service's
// answers, runs ProcessaVenda once, then checks which numeros were posted and the flags left in
// the order promocaoativa, enviado, cancelamento.
TEST_F(UploadTest, DecisionByStatusAndFlags) {
    struct Case {
        const char* name;
        const char* status;  // nullptr: no fiscal document
        const char* enviado;
        const char* cancelamento;
        std::vector<int> replies;  // statuses of the POSTs in turn, then 200
        const char* posted;        // "sale", "cancellation", "both" or ""
        const char* flagsAfter;
    };
    // clang-format off
    const Case cases[] = {
        {"valid, not sent", "Transmitida", "false", "false", {}, "sale", "true true false"},
        {"valid, sent flag null", "Fechado", "null", "null", {}, "sale", "true true null"},
        {"valid, refused", "Conting\u00eancia", "false", "false", {404}, "sale",
         "true false false"},
        {"valid, server error", "Transmitida", "false", "false", {500}, "sale",
         "true false false"},
        {"valid, already sent", "Fechado", "true", "false", {}, "", "true true false"},
        {"cancelled, nothing sent", "Cancelada", "false", "false", {}, "both", "true true true"},
        {"cancelled, sale accepted, cancellation refused", "Inutilizada", "false", "false",
         {200, 500}, "both", "true true false"},
        {"cancelled, first upload fails", "Cancelado", "false", "false", {500}, "sale",
         "true false false"},
        {"cancelled, sale sent before", "Conting\u00eancia Inut.", "true", "false", {},
         "cancellation", "true true true"},
        {"cancelled, both sent: cancellation posted again", "Cancelado", "true", "true", {},
         "cancellation", "true true true"},
        {"status in neither set", "Denegada", "false", "false", {}, "", "true false false"},
        {"status in another case", "transmitida", "false", "false", {}, "", "true false false"},
        {"empty status", "", "false", "false", {}, "", "true false false"},
        {"no fiscal document", nullptr, "false", "false", {}, "", "true false false"},
    };
    // clang-format on
    int codvenda = 100;
    // Counts every expected POST across all cases, because the log table is never cleared between
    // cases and is checked once at the end.
    std::size_t attempts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Incremented before use, so the first case's sale is 101 with numero 5101; a new code per
        // case keeps earlier cases' rows from mixing in.
        ++codvenda;
        AddSale(codvenda, c.status, "true", c.enviado, c.cancelamento);
        // Only this case's requests are left, so PostedNumbers reflects this sale alone.
        server.ClearRequests();
        // Resets the script index as well; an empty list means every POST is answered 200.
        ScriptStatuses(c.replies);

        ProcessaVenda(module, codvenda);

        // AddSale stores numeronf as codvenda + 5000, so sale 101 is posted as "5101" and its
        // cancellation as "-5101".
        const std::string numero = std::to_string(codvenda + 5000);
        Numbers expected;
        // For "both" the sale's numero is pushed before the cancellation's, so the sale must be
        // posted first.
        if (std::string(c.posted) == "sale" || std::string(c.posted) == "both") {
            expected.push_back(numero);
        }
        if (std::string(c.posted) == "cancellation" || std::string(c.posted) == "both") {
            expected.push_back("-" + numero);
        }
        EXPECT_EQ(PostedNumbers(), expected);
        EXPECT_EQ(Flags(codvenda), c.flagsAfter);
        // A refused or failed POST is still counted, because each exchange is expected to leave
        // one log row whatever its answer.
        attempts += expected.size();
    }
    // Every attempted upload left one exchange in the log.
    EXPECT_EQ(LogRows(), static_cast<int>(attempts));
}

// The sale starts with promocaoativa false; with no base URL even that mark stays unset, and no
// request or log row is made.
TEST_F(UploadTest, EmptyBaseUrlChangesNothing) {
    AddSale(1, "Transmitida", "false");
    // A NULL start date puts the sale in scope (as the next test shows), so the empty urlbase is
    // the only thing holding it back.
    database.Exec("UPDATE config_scanntech SET urlbase = '', dataenviartudo = NULL");
    ProcessaVenda(module, 1);
    EXPECT_EQ(Flags(1), "false false false");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LogRows(), 0);
}

// The fake clock stands at 2023-12-09: a start date up to that day takes the sale, the next day
// leaves it untouched, and NULL takes it.
TEST_F(UploadTest, SaleOutsideTheScopeByStartOfUploads) {
    struct Case {
        const char* dataenviartudo;  // the clock stands at 2023-12-09 14:33
        bool taken;
    };
    const Case cases[] = {
        {"'2023-12-10'", false}, {"'2023-12-09'", true}, {"'2023-12-08'", true}, {"NULL", true}};
    int codvenda = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataenviartudo);
        ++codvenda;
        AddSale(codvenda, "Transmitida", "false");
        // The case value is an SQL literal with its own quotes, or NULL, appended as it stands.
        database.Exec(std::string("UPDATE config_scanntech SET dataenviartudo = ") +
                      c.dataenviartudo);
        server.ClearRequests();

        ProcessaVenda(module, codvenda);

        // A taken valid sale is marked and sent; one left out keeps the false flags AddSale gave
        // it.
        EXPECT_EQ(Flags(codvenda), c.taken ? "true true false" : "false false false");
        EXPECT_EQ(PostedNumbers(), c.taken ? Numbers{std::to_string(codvenda + 5000)} : Numbers{});
    }
}

// Unlike the scope test, this sale does get promocaoativa set, yet a status outside both sets
// posts nothing.
TEST_F(UploadTest, OutOfScopeSaleWithAStatusInNeitherSetIsOnlyMarked) {
    AddSale(1, "Denegada", "false");
    ProcessaVenda(module, 1);
    EXPECT_EQ(Flags(1), "true false false");
    EXPECT_TRUE(server.Requests().empty());
}

// No row has code 999, so nothing is written, posted or logged, and no exception is expected.
TEST_F(UploadTest, UnknownSaleChangesNothing) {
    AddSale(1, "Transmitida", "false");
    ProcessaVenda(module, 999);
    EXPECT_EQ(Flags(1), "false false false");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(LogRows(), 0);
}

// The sale starts as "false true true": the first mark sets promocaoativa, and the second clears
// enviado and cancelamento.
TEST_F(UploadTest, MarkingRoutinesSetTheirFlags) {
    AddSale(1, "Cancelado", "false", "true", "true");
    // Called before the marking routines here, as in every test that calls them directly.
    module.CriaDMScanntech();
    MarcaVendaScanntech(module, 1);
    EXPECT_EQ(Flags(1), "true true true");
    MarcaVendaNaoEnviada(module, 1);
    EXPECT_EQ(Flags(1), "true false false");
    // Marking a sale that does not exist must not throw.
    EXPECT_NO_THROW(MarcaVendaScanntech(module, 999));
    EXPECT_NO_THROW(MarcaVendaNaoEnviada(module, 999));
    EXPECT_TRUE(server.Requests().empty());
}

// Most sales of a pass are marked already and have their sent flags cleared: the marks then
// write nothing (the row keeps its version, xmin), and the sale is written once, when the
// service accepts it.
TEST_F(UploadTest, MarksThatChangeNothingWriteNothing) {
    // AddSale's defaults give "true false false", the state a pending sale is in.
    AddSale(1, "Transmitida");  // marked, flags clear: as a pending sale stands
    AddSale(2, "Transmitida", "null", "null", "null");
    // PostgreSQL gives a row a new xmin on every UPDATE, even one that writes the same values, so
    // an unchanged xmin proves the row was not written.
    const auto version = [&](int codvenda) {
        return database.Scalar("SELECT xmin FROM venda WHERE codvenda = " +
                               std::to_string(codvenda));
    };
    module.CriaDMScanntech();
    const std::string before = version(1);
    MarcaVendaScanntech(module, 1);
    MarcaVendaNaoEnviada(module, 1);
    EXPECT_EQ(version(1), before);
    EXPECT_EQ(Flags(1), "true false false");
    // Null flags differ from the target values, so here the marks do write, leaving true, false,
    // false.
    MarcaVendaScanntech(module, 2);
    MarcaVendaNaoEnviada(module, 2);
    EXPECT_EQ(Flags(2), "true false false");  // null is no state of theirs

    // The first POST gets 404; the second falls back to 200.
    ScriptStatuses({404});
    SendPendingSale(module, 1);
    EXPECT_EQ(version(1), before) << "a refused sale is not written";
    EXPECT_EQ(Flags(1), "true false false");
    // This time the service accepts the sale, so enviado is written and xmin moves.
    SendPendingSale(module, 1);
    EXPECT_NE(version(1), before);
    EXPECT_EQ(Flags(1), "true true false");
    // The same numero went out twice: once refused, once accepted.
    EXPECT_EQ(PostedNumbers(), (std::vector<std::string>{"5001", "5001"}));
}

// SendPendingSale hands the database the two marks and the first reads together; whatever
// the sale, it must leave what MarcaVendaScanntech, MarcaVendaNaoEnviada and ProcessaVenda
// called one by one leave: the same movements, flags, log rows and failure.
TEST_F(UploadTest, PendingSaleStepDoesWhatTheThreeRoutinesDo) {
    struct Case {
        const char* name;
        const char* status;
        const char* flags;         // promocaoativa, enviado, cancelamento as SQL literals
        std::vector<int> replies;  // statuses of the POSTs of each run in turn, then 200
        const char* sql;           // run on the sale before (":v" is its code)
    };
    // clang-format off
    const Case cases[] = {
        {"valid", "Transmitida", "true, false, false", {}, ""},
        {"valid, sent before", "Fechado", "true, true, false", {}, ""},
        {"valid, refused", "Transmitida", "true, false, false", {404}, ""},
        {"cancelled", "Cancelada", "true, true, true", {}, ""},
        {"cancelled, cancellation refused", "Cancelado", "true, false, false", {200, 500}, ""},
        {"cancelled, sale refused", "Inutilizada", "true, false, false", {500}, ""},
        {"status in neither set", "Denegada", "true, false, false", {}, ""},
        {"no fiscal document", nullptr, "true, false, false", {}, ""},
        {"not in scope yet", "Transmitida", "false, false, false", {}, ""},
        {"nothing to send", "Transmitida", "true, false, false", {},
         "UPDATE pgtomovimentoecf SET cancelado = true WHERE codvenda = :v"},
        {"lines query fails", "Transmitida", "true, false, false", {},
         "UPDATE produtovenda SET quantidade = 0, descontoitem = 1 WHERE codvenda = :v"},
        {"lines query would fail, nothing to send", "Denegada", "true, false, false", {},
         "UPDATE produtovenda SET quantidade = 0, descontoitem = 1 WHERE codvenda = :v"},
        {"service not set up", "Transmitida", "true, false, false", {},
         "UPDATE config_scanntech SET urlbase = ''"},
        {"settings cannot be read", "Transmitida", "true, true, true", {},
         "ALTER TABLE config_scanntech RENAME COLUMN urlbase2 TO urlbase2_antiga"},
        {"a mark fails", "Transmitida", "true, true, true", {},
         "ALTER TABLE venda ADD CONSTRAINT enviado_fica CHECK (scanntech_enviado) NOT VALID"},
    };
    // clang-format on
    struct Outcome {
        std::string flags, posted, log, failure;
        bool operator==(const Outcome&) const = default;
    };
    // Builds one sale for a case and runs either the combined step or the three routines one by
    // one, returning what it left behind.
    const auto run = [&](const Case& c, int codvenda, bool together) {
        AddSale(codvenda, c.status, "true");
        const std::string v = std::to_string(codvenda);
        // Replaces the flags AddSale set with the case's tuple of SQL literals.
        database.Exec(
            "UPDATE venda SET (scanntech_promocaoativa, scanntech_enviado, "
            "scanntech_cancelamento) = (" +
            std::string(c.flags) + ") WHERE codvenda = " + v);
        std::string sql = c.sql;
        // Only the first ":v" is replaced; each case's SQL holds at most one.
        if (const std::size_t at = sql.find(":v"); at != std::string::npos) sql.replace(at, 2, v);
        if (!sql.empty()) database.Exec(sql);
        server.ClearRequests();
        ScriptStatuses(c.replies);
        // The log is shared by all runs, so only the rows added during this run are counted.
        const int logBefore = LogRows();
        Outcome o;
        try {
            if (together) {
                SendPendingSale(module, codvenda);
            } else {
                MarcaVendaScanntech(module, codvenda);
                MarcaVendaNaoEnviada(module, codvenda);
                ProcessaVenda(module, codvenda);
            }
        } catch (const std::exception& e) {
            o.failure = e.what();
            o.failure = o.failure.substr(0, o.failure.find('\n'));  // the detail names the row
        }
        // Schema changes are undone after each run so the next run and case start from the normal
        // schema.
        if (!sql.empty() && sql.starts_with("ALTER TABLE config")) {
            database.Exec("ALTER TABLE config_scanntech RENAME COLUMN urlbase2_antiga TO urlbase2");
        }
        if (!sql.empty() && sql.starts_with("ALTER TABLE venda")) {
            database.Exec("ALTER TABLE venda DROP CONSTRAINT enviado_fica");
        }
        // Restores the base URL after "service not set up"; it runs every time because it is
        // harmless otherwise.
        database.Exec("UPDATE config_scanntech SET urlbase = '" + server.BaseUrl() + "'");
        o.flags = Flags(codvenda);
        // Numeros are turned into "sale" and "cancellation" because the two runs use different
        // codes; for sale 201, "5201" becomes "sale ".
        for (const std::string& n : PostedNumbers()) {
            o.posted += n == std::to_string(codvenda + 5000)         ? "sale "
                        : n == "-" + std::to_string(codvenda + 5000) ? "cancellation "
                                                                     : n + " ";
        }
        // Holds the count of new rows plus this sale's status codes in id order, for example "2
        // rows, statuses 200,500".
        o.log = std::to_string(LogRows() - logBefore) + " rows, statuses " +
                database.Scalar(
                    "SELECT string_agg(codigoresposta::text, ',' ORDER BY id) FROM "
                    "logst WHERE codvenda = " +
                    v);
        return o;
    };
    module.CriaDMScanntech();  // as the pending pass has it, after the promotion check
    int codvenda = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The separate run takes the odd code, for example 201, and the combined run the next one,
        // 202, so each run gets a fresh sale.
        const Outcome apart = run(c, ++codvenda, false);
        const Outcome together = run(c, ++codvenda, true);
        EXPECT_EQ(together.flags, apart.flags);
        EXPECT_EQ(together.posted, apart.posted);
        EXPECT_EQ(together.log, apart.log);
        EXPECT_EQ(together.failure, apart.failure);
    }
}

// Sales 1 and 2 are pending; sale 3 has enviado set, so the pass does not send it.
TEST_F(UploadTest, PendingPassSendsEachListedSaleOnceAndEndsWithTheSalesFlagged) {
    AddSale(1, "Transmitida");
    AddSale(2, "Cancelada");
    AddSale(3, "Transmitida", "true", "true");  // sent already: not listed
    // A second payment lists the sale twice; the pass sends it once.
    database.Exec(
        "INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, "
        "cancelado) VALUES (1, 3, 5, 0, false)");

    // nullopt means no failure ended the pass.
    EXPECT_EQ(PendingPass(), std::nullopt);
    Numbers posted = PostedNumbers();
    // Sorted because the order in which the pass sends sales is not what is checked.
    std::sort(posted.begin(), posted.end());
    // Sale 1 is posted once despite its two payments; cancelled sale 2 sends both its sale and its
    // cancellation.
    EXPECT_EQ(posted, (Numbers{"-5002", "5001", "5002"}));
    EXPECT_EQ(Flags(1), "true true false");
    EXPECT_EQ(Flags(2), "true true true");

    // The second pass finds nothing pending, because the first one set the flags, so no request is
    // made.
    server.ClearRequests();
    EXPECT_EQ(PendingPass(), std::nullopt);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace monitor::upload
