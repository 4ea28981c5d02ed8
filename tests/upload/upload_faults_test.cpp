// Failures in the middle of an upload: the database session lost between the service's answer
// and the flag, the service dropping the connection, the log or the settings failing. The
// flags must only ever say what the service accepted, and what it accepted without the flag
// being set goes again at the next pass.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "upload/sale_upload.h"
#include "upload_fixture.h"

namespace monitor::upload {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::kMovementsPath;
using testing::UploadTest;
using Numbers = std::vector<std::string>;

Numbers Sorted(Numbers numbers) {
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST_F(UploadTest, FaultDuringAnUploadLeavesOnlyAcceptedMovementsFlagged) {
    // A session lost inside a round trip that may have written ends the pass at that sale, as in
    // the monitoring cycle: the sales after it wait for the next pass, like the movement that was
    // accepted but not flagged. A session dropped while nothing of it was under way heals.
    enum class Fault {
        Unanswered,        // the service closes the connection without an answer
        DroppedMeanwhile,  // the framework session is ended while the service answers 200
        LostWhileFlagging  // the session ends inside the round trip storing the log row and flag
    };
    struct Case {
        const char* name;
        const char* faultyNumero;  // the movement whose exchange goes wrong, once
        Fault fault;
        const char* flagsAfterFirstPass;  // of sales 2, 3 and 4
        int logRows;                      // after the first pass
        Numbers resent;                   // by the second pass
    };
    const Case cases[] = {
        {"session lost storing the sale's flag", "5002", Fault::LostWhileFlagging,
         "true false false/true false false/true false false", 2,
         Numbers{"-5004", "5002", "5003", "5004"}},
        {"session lost storing the cancellation's flag", "-5004", Fault::LostWhileFlagging,
         "true true false/true true false/true true false", 5, Numbers{"-5004", "5004"}},
        // Nothing of the flag's round trip had been sent: it runs on a new session.
        {"session dropped while the sale was posted", "5002", Fault::DroppedMeanwhile,
         "true true false/true true false/true true true", 5, Numbers{}},
        {"session dropped while the cancellation was posted", "-5004", Fault::DroppedMeanwhile,
         "true true false/true true false/true true true", 5, Numbers{}},
        {"service closes the connection unanswered", "5002", Fault::Unanswered,
         "true false false/true true false/true true true", 5, Numbers{"5002"}},
        {"service closes the cancellation's connection", "-5004", Fault::Unanswered,
         "true true false/true true false/true true false", 5, Numbers{"-5004", "5004"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool cancellation = c.faultyNumero[0] == '-';
        const int faultySale = cancellation ? 4 : 2;
        database.Exec(
            "DROP TRIGGER IF EXISTS lose_session ON venda; DELETE FROM produtovenda; "
            "DELETE FROM pgtomovimentoecf; DELETE FROM nfce; DELETE FROM venda; "
            "DELETE FROM logst");
        AddSale(1, "Transmitida");
        AddSale(2, "Transmitida");
        AddSale(3, "Transmitida");
        AddSale(4, "Cancelada");
        if (c.fault == Fault::LostWhileFlagging) {
            // The session ends itself while setting the flag, once (a sequence is not undone).
            const std::string flag = cancellation ? "scanntech_cancelamento" : "scanntech_enviado";
            database.Exec(
                "CREATE SEQUENCE IF NOT EXISTS session_losses; SELECT setval('session_losses', 1, "
                "false); CREATE OR REPLACE FUNCTION lose_session() RETURNS trigger LANGUAGE "
                "plpgsql AS $$ BEGIN IF NEW.codvenda = " +
                std::to_string(faultySale) + " AND NEW." + flag + " AND NOT OLD." + flag +
                " AND nextval('session_losses') = 1 THEN PERFORM "
                "pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$; CREATE "
                "TRIGGER lose_session BEFORE UPDATE ON venda FOR EACH ROW EXECUTE FUNCTION "
                "lose_session()");
        }
        server.ClearRequests();
        bool faulted = false;
        server.On("POST", kMovementsPath, [&](const sandbox::ReceivedRequest& r) {
            if (faulted || Numero(r.body) != c.faultyNumero) return Reply::Json(200, "{}");
            faulted = true;
            if (c.fault == Fault::Unanswered) return Reply::Close();
            if (c.fault == Fault::DroppedMeanwhile) {
                ::monitor::testing::AdminExec("SELECT pg_terminate_backend(" +
                                              std::to_string(connection.BackendPid()) + ", 5000)");
            }
            return Reply::Json(200, "{}");
        });

        const std::optional<std::string> failure = PendingPass();
        ASSERT_EQ(failure.has_value(), c.fault == Fault::LostWhileFlagging);
        if (failure) {
            EXPECT_THAT(*failure, HasSubstr("connection"));
        }
        EXPECT_EQ(Flags(1), "true true false");
        EXPECT_EQ(Flags(2) + "/" + Flags(3) + "/" + Flags(4), c.flagsAfterFirstPass);
        // Every exchange was logged once, the one that raised included.
        EXPECT_EQ(LogRows(), c.logRows);
        EXPECT_EQ(database.Scalar("SELECT string_agg(codigoresposta::text, ',' ORDER BY id) FROM "
                                  "logst WHERE codvenda = " +
                                  std::to_string(faultySale)),
                  c.fault == Fault::Unanswered ? (cancellation ? "200,0" : "0")
                                               : (cancellation ? "200,200" : "200"));

        // The next pass sends again whatever was not flagged, and only that.
        server.ClearRequests();
        EXPECT_EQ(PendingPass(), std::nullopt);
        EXPECT_EQ(Sorted(PostedNumbers()), c.resent);
        for (int sale : {1, 2, 3}) EXPECT_EQ(Flags(sale), "true true false") << sale;
        EXPECT_EQ(Flags(4), "true true true");
    }
}

// After a 200 the log row and the flag are stored together; either failing must leave the
// flag unset, and a flag that cannot be stored must not take the exchange's log row with it.
TEST_F(UploadTest, FailedRecordingOrFlagAfterTheUpload) {
    struct Case {
        const char* name;
        const char* constraint;
        bool raisedAsUploadError;  // else as the database's error
        const char* log;           // status codes of the sale's log rows
    };
    const Case cases[] = {
        {"the log row cannot be stored",
         "ALTER TABLE logst ADD CONSTRAINT sem_venda_1 CHECK (codvenda <> 1)", true, ""},
        {"the flag cannot be stored",
         "ALTER TABLE venda ADD CONSTRAINT sem_venda_1 "
         "CHECK (codvenda <> 1 OR scanntech_enviado IS NOT TRUE) NOT VALID",
         false, "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec(
            "DELETE FROM produtovenda; DELETE FROM pgtomovimentoecf; DELETE FROM nfce; "
            "DELETE FROM venda; DELETE FROM logst");
        AddSale(1, "Transmitida");
        server.ClearRequests();
        database.Exec(c.constraint);
        try {
            ProcessaVenda(module, 1);
            ADD_FAILURE() << "no failure";
        } catch (const SaleUploadError& e) {
            EXPECT_TRUE(c.raisedAsUploadError);
            EXPECT_THAT(e.what(), HasSubstr("sem_venda_1"));
        } catch (const db::DatabaseError& e) {
            EXPECT_FALSE(c.raisedAsUploadError);
            EXPECT_THAT(e.what(), HasSubstr("sem_venda_1"));
        }
        EXPECT_EQ(PostedNumbers(), Numbers{"5001"});
        EXPECT_EQ(Flags(1), "true false false");
        EXPECT_EQ(database.Scalar("SELECT coalesce(string_agg(codigoresposta::text, ',' ORDER BY "
                                  "id), '') FROM logst WHERE codvenda = 1"),
                  c.log);
        database.Exec(std::string("ALTER TABLE ") + (c.raisedAsUploadError ? "logst" : "venda") +
                      " DROP CONSTRAINT sem_venda_1");
    }
}

TEST_F(UploadTest, FailedPreparationIsNotLoggedWithThePreviousAnswer) {
    AddSale(1, "Transmitida");
    AddSale(2, "Transmitida");
    ASSERT_TRUE(EnviarVenda(module, 1, false));
    // Rereading the settings before the request now fails.
    database.Exec("ALTER TABLE config_scanntech RENAME COLUMN urlbase2 TO urlbase2_antiga");
    try {
        EnviarVenda(module, 2, false);
        ADD_FAILURE() << "no failure";
    } catch (const SaleUploadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("urlbase2"));
    }
    EXPECT_EQ(PostedNumbers(), Numbers{"5001"});
    EXPECT_EQ(database.Scalar("SELECT concat_ws('|', codvenda, codigoresposta, resource, "
                              "resposta) FROM logst ORDER BY id DESC LIMIT 1"),
              "2|0||");
}

TEST_F(UploadTest, SettingsThatCannotBeReadAreReported) {
    AddSale(1, "Transmitida");
    database.Exec("ALTER TABLE config_scanntech RENAME COLUMN urlbase2 TO urlbase2_antiga");
    EXPECT_THROW(ProcessaVenda(module, 1), db::DatabaseError);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Flags(1), "true false false");
}

}  // namespace
}  // namespace monitor::upload
