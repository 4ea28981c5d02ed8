// The words of the status line, the tray tooltip and systemd's STATUS=, from what a check did.
#include "app/check_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monitor {
namespace {

RequestCounts Requests(const std::vector<int>& statuses) {
    RequestCounts counts;
    for (const int status : statuses) counts.Count(status);
    return counts;
}

TEST(CheckOutcome, WordsForTheCashier) {
    const TDateTime at = EncodeDateTime(2023, 12, 9, 14, 33, 5);
    struct Case {
        const char* name;
        std::vector<int> requests;  // the status of each, in order
        ExchangesAfter exchanges;   // of the log: sales sent and not accepted are read here
        std::vector<std::string> failures;
        std::int64_t pending;
        const char* text;
    };
    const std::vector<Case> cases{
        {"sent",
         {200, 200, 200},
         {12, 0},
         {},
         3,
         "Última consulta às 14:33: 12 vendas enviadas. 3 vendas aguardando envio."},
        {"one of each",
         {200},
         {1, 0},
         {},
         1,
         "Última consulta às 14:33: 1 venda enviada. 1 venda aguardando envio."},
        {"nothing to do",
         {200, 200},
         {0, 0},
         {},
         0,
         "Última consulta às 14:33: Nenhuma venda enviada. Nenhuma venda aguardando envio."},
        {"some not accepted, a step failed",
         {200, 0, 400},
         {11, 2},
         {"JSON inválido"},
         2,
         "Última consulta às 14:33: 11 vendas enviadas, 2 não aceitas. Houve um erro; veja o "
         "log de erros. 2 vendas aguardando envio."},
        {"credentials refused",
         {401, 403},
         {0, 1},
         {},
         5,
         "Última consulta às 14:33: Usuário ou senha recusados pela Scanntech. 5 vendas "
         "aguardando envio."},
        {"no request answered",
         {0, 0, 0, 0},
         {0, 3},
         {"Couldn't connect to server"},
         5,
         "Última consulta às 14:33: Scanntech não respondeu. 5 vendas aguardando envio."},
        // It failed before its exchange could be logged.
        {"the promotion download got no answer and nothing else was sent",
         {0},
         {0, 0},
         {"Couldn't connect to server"},
         0,
         "Última consulta às 14:33: Scanntech não respondeu. Nenhuma venda aguardando envio."},
        {"a server error",
         {503},
         {0, 0},
         {"HTTP/1.1 503 Service Unavailable"},
         5,
         "Última consulta às 14:33: Scanntech respondeu com erro. 5 vendas aguardando envio."},
        // Nothing was asked of Scanntech, so it cannot have kept silent.
        {"a step failed before any request",
         {},
         {0, 0},
         {"config_scanntech has no row"},
         5,
         "Última consulta às 14:33: Nenhuma venda enviada. Houve um erro; veja o log de erros. 5 "
         "vendas aguardando envio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckOutcomeText(
                      ClassifyCheck(at, Requests(c.requests), c.exchanges, c.failures, c.pending)),
                  c.text);
    }
    EXPECT_EQ(CheckOutcomeText({at, CheckResult::DatabaseDown, {}, {}, 1, std::nullopt, {}}),
              "Última consulta às 14:33: Banco de dados indisponível.");

    // Sales that fail on their own are counted apart, with the oldest: past the pending
    // window it would be lost.
    CheckOutcome failing = ClassifyCheck(at, Requests({200, 200}), {2, 0}, {}, 3);
    failing.failing = {1, EncodeDateTime(2026, 12, 5)};
    EXPECT_EQ(CheckOutcomeText(failing),
              "Última consulta às 14:33: 2 vendas enviadas. 3 vendas aguardando envio. 1 venda "
              "com erro, a mais antiga de 05/12/2026; veja o log de erros.");
}

TEST(CheckOutcome, RequestsAreCountedByTheirStatus) {
    const RequestCounts counts = Requests({200, 0, 401, 403, 404, 500, 0, 302});
    EXPECT_EQ(counts.total, 8);
    EXPECT_EQ(counts.noAnswer, 2);
    EXPECT_EQ(counts.credentialsRefused, 2);
    EXPECT_EQ(counts.failed, 4);
}

}  // namespace
}  // namespace monitor
