// The pending sales a sale at a time: the pass, what a stop leaves, what is counted as waiting,
// and the statuses the selection and the upload share.
#include "upload/pending_pass.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/sale_statuses.h"
#include "upload_fixture.h"

namespace monitor::upload {
namespace {

class PendingPass : public testing::UploadTest {
  protected:
    PendingPass() {
        dm1.ZConnection1.Params() = database.Params();
        dm1.ZConnection1.Open();
        module.CriaDMScanntech();
    }

    TDM1 dm1;
};

TEST_F(PendingPass, EachSaleOnceWhateverItsPaymentsAndWhatAStopLeaves) {
    for (int codvenda = 1; codvenda <= 5; ++codvenda) AddSale(codvenda, "Transmitida");
    AddSale(6, "Cancelada");
    // Listed once per payment.
    database.Exec(
        "INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado) "
        "VALUES (2, 2, 5, 0, false), (6, 2, 5, 0, false), (6, 3, 5, 0, false)");
    database.Exec("UPDATE venda SET dataemisao = current_date - 3 WHERE codvenda = 4");

    const PendingCounts counts = CountPending(dm1);
    EXPECT_EQ(counts.sales, 6);
    EXPECT_EQ(counts.cancellations, 1);
    ASSERT_TRUE(counts.oldest);
    EXPECT_EQ(FormatSqlDate(*counts.oldest), database.Scalar("SELECT (current_date - 3)::text"));

    struct Case {
        const char* name;
        std::size_t stopAfter;  // sales sent before the stop
        std::size_t left;
    };
    for (const Case c : {Case{"no stop", 99, 0}, Case{"a stop after two", 2, 4},
                         Case{"a stop before the first", 0, 6}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> sent;
        const std::size_t left = SendEachPendingSale(
            dm1.QVendasReenviar, [&](std::int32_t codvenda) { sent.push_back(codvenda); },
            [&] { return sent.size() == c.stopAfter; });
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(sent.size(), 6 - c.left);
        EXPECT_EQ(std::set<std::int32_t>(sent.begin(), sent.end()).size(), sent.size())
            << "a sale sent twice";
    }
}

// What a check's pass left is counted among the sales it listed, by their keys: a sale sent is
// gone, one refused or half sent (its cancellation not yet) stays, and a sale that became
// pending after the listing waits for the next pass.
TEST_F(PendingPass, WhatAPassLeftIsCountedAmongTheSalesItListed) {
    for (int codvenda = 1; codvenda <= 4; ++codvenda) AddSale(codvenda, "Transmitida");
    AddSale(5, "Cancelada");
    database.Exec(
        "INSERT INTO pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado) "
        "VALUES (2, 2, 5, 0, false)");

    std::vector<std::int32_t> listed;
    SendEachPendingSale(
        dm1.QVendasReenviar,
        [&](std::int32_t codvenda) {
            const std::string cod = std::to_string(codvenda);
            if (codvenda == 3) return;  // refused
            database.Exec("UPDATE venda SET scanntech_enviado = true, scanntech_cancelamento = " +
                          std::string(codvenda == 5 ? "false" : "true") +
                          " WHERE codvenda = " + cod);
        },
        {}, &listed);
    EXPECT_EQ(std::set<std::int32_t>(listed.begin(), listed.end()),
              (std::set<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(listed.size(), 5U);
    AddSale(7, "Transmitida");

    const PendingCounts left = CountPending(dm1, listed);
    EXPECT_EQ(left.sales, 2);  // 3, and 5's cancellation
    EXPECT_EQ(left.cancellations, 1);
    EXPECT_TRUE(left.oldest);
    EXPECT_EQ(CountPending(dm1).sales, 3);
    EXPECT_EQ(CountPending(dm1, {}).sales, 0);
}

// The selection is SQL and the decision to upload is C++: both take their statuses from one
// list, so a sale the pass lists is one the upload sends, and the other way round.
TEST_F(PendingPass, TheSelectionAndTheUploadReadTheSameStatuses) {
    struct Case {
        std::string status;
        std::vector<std::string> posted;  // nothing: not listed at all
    };
    std::vector<Case> cases;
    for (const std::string_view status : kValidSaleStatuses) {
        cases.push_back({std::string(status), {"5001"}});
    }
    for (const std::string_view status : kCancelledSaleStatuses) {
        cases.push_back({std::string(status), {"5001", "-5001"}});
    }
    for (const char* status : {"Denegada", "Autorizada", "Contingencia", "cancelada"}) {
        cases.push_back({status, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        database.Exec(
            "DELETE FROM nfce; DELETE FROM produtovenda; DELETE FROM pgtomovimentoecf;"
            "DELETE FROM venda");
        server.ClearRequests();
        AddSale(1, c.status.c_str());
        EXPECT_EQ(CountPending(dm1).sales, c.posted.empty() ? 0 : 1);
        EXPECT_EQ(
            SendEachPendingSale(dm1.QVendasReenviar,
                                [&](std::int32_t codvenda) { SendPendingSale(module, codvenda); }),
            0u);
        EXPECT_EQ(PostedNumbers(), c.posted);
        EXPECT_EQ(CountPending(dm1).sales, 0) << "nothing left once accepted";
    }
}

}  // namespace
}  // namespace monitor::upload
