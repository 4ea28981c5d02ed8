// One bad sale never blocks the others: damaged sales placed before good ones in the pending
// pass, the database lost in the middle of a pass, and the sales that are counted as failing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/messages_pt.h"
#include "upload/pending_pass.h"
#include "upload/upload_pass.h"
#include "upload_fixture.h"

namespace monitor::upload {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class BadSales : public testing::UploadTest {
  protected:
    BadSales() {
        dm1.ZConnection1.Params() = database.Params();
        dm1.ZConnection1.Open();
        module.CriaDMScanntech();
    }

    /** The check's pending pass, skipped sales and their entries kept; the message of the
     *  failure that ended the pass, if one did. */
    std::optional<std::string> Pass() {
        UploadPass pass({}, [&](const SkippedWork& w) { skipped.push_back(w); });
        try {
            SendEachPendingSale(dm1.QVendasReenviar, pass,
                                [&](std::int32_t codvenda) { SendPendingSale(module, codvenda); });
        } catch (const std::exception& e) {
            return e.what();
        }
        return std::nullopt;
    }

    std::vector<std::int32_t> SkippedSales() const {
        std::vector<std::int32_t> sales;
        for (const SkippedWork& w : skipped) sales.push_back(w.codvenda.value_or(-1));
        return sales;
    }

    TDM1 dm1;
    std::vector<SkippedWork> skipped;
};

// What a real store's rows can hold that no movement can be made of, or that cannot be flagged.
TEST_F(BadSales, ADamagedSaleIsNamedAndSkippedAndTheGoodOnesBehindItGo) {
    struct Case {
        const char* name;
        const char* damage;  // SQL on sale 1
        const char* reason;  // in its entry
        const char* repair;  // SQL that mends it
        const char* flagsWhileBad;
    };
    const Case cases[] = {
        {"a line with a null quantity and an item discount",
         "UPDATE produtovenda SET quantidade = NULL, descontoitem = 1 WHERE codvenda = 1",
         "division by zero", "UPDATE produtovenda SET quantidade = 1 WHERE codvenda = 1",
         "true false false"},
        {"a line with no quantity but freight",
         "UPDATE produtovenda SET quantidade = 0, valorfrete = 2 WHERE codvenda = 1",
         "division by zero", "UPDATE produtovenda SET quantidade = 1 WHERE codvenda = 1",
         "true false false"},
        {"a sale time the database holds as ab:cd",
         "UPDATE venda SET horasaida = 'ab:cd' WHERE codvenda = 1",
         "'ab:cd:59' is not a valid time",
         "UPDATE venda SET horasaida = '10:15' WHERE codvenda = 1", "true false false"},
        {"a sale time past the day's end",
         "UPDATE venda SET horasaida = '25:70' WHERE codvenda = 1",
         "'25:70:59' is not a valid time",
         "UPDATE venda SET horasaida = '10:15' WHERE codvenda = 1", "true false false"},
        {"a flag the database refuses to store",
         "ALTER TABLE venda ADD CONSTRAINT damaged CHECK (codvenda <> 1 OR scanntech_enviado IS "
         "NOT TRUE) NOT VALID",
         "damaged", "ALTER TABLE venda DROP CONSTRAINT damaged", "true false false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec(
            "DELETE FROM produtovenda; DELETE FROM pgtomovimentoecf; DELETE FROM nfce; "
            "DELETE FROM venda; DELETE FROM logst");
        server.ClearRequests();
        skipped.clear();
        // The damaged sale first, good sales behind it.
        AddSale(1, "Transmitida");
        AddSale(2, "Transmitida");
        AddSale(3, "Cancelada");
        database.Exec(c.damage);

        EXPECT_EQ(Pass(), std::nullopt) << "a damaged sale must not end the pass";
        EXPECT_EQ(Flags(1), c.flagsWhileBad);
        EXPECT_EQ(Flags(2), "true true false");
        EXPECT_EQ(Flags(3), "true true true");
        std::vector<std::string> posted = PostedNumbers();
        std::erase(posted, "5001");  // the refused flag comes after an accepted post
        EXPECT_THAT(posted, ElementsAre("5002", "5003", "-5003"));
        ASSERT_THAT(SkippedSales(), ElementsAre(1)) << "one entry, naming the sale";
        EXPECT_THAT(skipped[0].message, StartsWith(messages::SaleSkipped(1, "")));
        EXPECT_THAT(skipped[0].message, HasSubstr(c.reason));
        EXPECT_EQ(SkippedSaleOf(skipped[0].message), 1);
        const std::vector<SkippedSale> failing{{1, clock.Now()}};
        EXPECT_EQ(CountFailing(dm1, failing).sales, 1);

        // Tried again at the next check, and again named; the sales sent stay sent.
        server.ClearRequests();
        skipped.clear();
        EXPECT_EQ(Pass(), std::nullopt);
        EXPECT_THAT(SkippedSales(), ElementsAre(1));
        posted = PostedNumbers();
        std::erase(posted, "5001");
        EXPECT_THAT(posted, IsEmpty());

        // Once mended, it goes like any other.
        database.Exec(c.repair);
        server.ClearRequests();
        skipped.clear();
        EXPECT_EQ(Pass(), std::nullopt);
        EXPECT_THAT(skipped, IsEmpty());
        EXPECT_EQ(Flags(1), "true true false");
        EXPECT_EQ(CountPending(dm1).sales, 0);
    }
}

// A database that goes away is no damaged row: the pass ends at once, naming no sale, and
// leaves the sales behind for the next check.
TEST_F(BadSales, TheDatabaseLostMidPassEndsThePassAtOnce) {
    for (int codvenda = 1; codvenda <= 5; ++codvenda) AddSale(codvenda, "Transmitida");
    const std::string name = database.Name();
    int posts = 0;
    server.On("POST", testing::kMovementsPath, [&](const sandbox::ReceivedRequest&) {
        if (++posts == 2) {
            ::monitor::testing::AdminExec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
            ::monitor::testing::AdminExec(
                "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = '" +
                name + "'");
        }
        return sandbox::Reply::Json(200, "{}");
    });
    const std::optional<std::string> failure = Pass();
    ::monitor::testing::AdminExec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(skipped, IsEmpty()) << "no sale is to blame";
    EXPECT_EQ(posts, 2) << "no sale after the loss is tried";

    // The next check sends the rest.
    EXPECT_EQ(Pass(), std::nullopt);
    EXPECT_EQ(CountPending(dm1).sales, 0);
}

// The count of failing sales: a sale skipped and not tried since; a later exchange for it (sent,
// or refused by the service) ends its failing.
TEST_F(BadSales, FailingSalesAreThoseSkippedAndNotTriedSince) {
    AddSale(1, "Transmitida");
    AddSale(2, "Transmitida");
    AddSale(3, "Transmitida");
    database.Exec(
        "UPDATE venda SET dataemisao = current_date - 9 WHERE codvenda = 2;"
        "INSERT INTO logst (tipo, datahorasolicitacao, codigoresposta, codvenda) VALUES "
        "('EnviarVenda', '2024-05-01 10:00:05', 500, 3)");
    const TDateTime at = EncodeDateTime(2024, 5, 1, 10, 0, 0);
    const std::vector<SkippedSale> skips{{1, at}, {2, at}, {3, at}, {1, at}};
    const FailingSales failing = CountFailing(dm1, skips);
    EXPECT_EQ(failing.sales, 2);
    ASSERT_TRUE(failing.oldest);
    EXPECT_EQ(FormatSqlDate(*failing.oldest), database.Scalar("SELECT (current_date - 9)::text"));
    EXPECT_EQ(CountFailing(dm1, {}).sales, 0);

    // What reads a skipped sale back out of an entry, and what it leaves alone.
    EXPECT_EQ(SkippedSaleOf(messages::SaleSkipped(42, "x")), 42);
    for (const char* other :
         {"Venda", "Venda x", "Venda 12", "HTTP/1.1 500", "Venda 99999999999 y"}) {
        EXPECT_EQ(SkippedSaleOf(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace monitor::upload
