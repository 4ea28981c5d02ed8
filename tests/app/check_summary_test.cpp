#include "app/check_summary.h"

#include <gtest/gtest.h>

#include "support/test_database.h"

namespace monitor {
namespace {

// The summary counts the check's own exchanges: the rows logged before it (and the sales
// flagged before it) do not show, however many there are.
TEST(CheckSummary, CountsWhatTheCheckDid) {
    testing::TestDatabase database(true);
    database.Exec(
        "insert into logst (tipo, codigoresposta, codvenda) values ('EnviarVenda', 200, 1004),"
        " ('EnviarVenda', 401, 1006), ('PROMOCAO', 200, null)");
    db::Connection connection;
    connection.Params() = database.Params();
    connection.Open();
    CheckSummary summary(connection);

    const StoreCounts before = summary.Count();
    EXPECT_TRUE(before.promotionsByStatus.empty());
    EXPECT_EQ(before.nextCheck, "");

    // 1001 and its cancellation, 1003 once (listed twice, its second movement refused), 1005
    // refused; one promotions page answered 403.
    database.Exec(
        "insert into promocaoscanntech (id, status) values (1, 'ACEPTADA'), (2, 'ACEPTADA'), "
        "(3, 'RECHAZADA');"
        "update venda set scanntech_enviado = true where codvenda in (1001, 1003);"
        "insert into logst (tipo, codigoresposta, codvenda) values ('PROMOCAO', 200, null),"
        " ('PROMOCAO', 403, null), ('EnviarVenda', 200, 1001), ('EnviarVenda', 200, 1001),"
        " ('EnviarVenda', 200, 1003), ('EnviarVenda', 500, 1003), ('EnviarVenda', 0, 1005);"
        "update config_scanntech set dataproximaconsultapromocao = '2024-05-02 10:30:00'");
    const StoreCounts after = summary.Count();
    const CheckExchanges check = summary.ExchangesSince(before);
    EXPECT_EQ(check, (CheckExchanges{2, 1, 7, 1}));
    EXPECT_EQ(CheckSummary::Describe(before, after, check),
              "promoções ACEPTADA 2, RECHAZADA 1 (+3); vendas enviadas +2, cancelamentos "
              "enviados +1; logst +7; próxima consulta 2024-05-02 10:30:00; a Scanntech recusou "
              "usuario e senha (401/403) em 1 requisição: confira usuario e senha em "
              "config_scanntech");

    // A check that logged nothing.
    EXPECT_EQ(summary.ExchangesSince(after), CheckExchanges{});
}

}  // namespace
}  // namespace monitor
