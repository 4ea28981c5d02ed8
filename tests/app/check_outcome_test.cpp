// The words of the status line, the tray tooltip and systemd's STATUS=, from what a check did.
#include "app/check_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monitor {
namespace {

TEST(CheckOutcome, WordsForTheCashier) {
    const TDateTime at = EncodeDateTime(2023, 12, 9, 14, 33, 5);
    struct Case {
        const char* name;
        ExchangesAfter exchanges;  // total, noAnswer, credentials, failed, sent, refused
        std::vector<std::string> failures;
        std::int64_t pending;
        const char* text;
    };
    const std::vector<Case> cases{
        {"sent",
         {14, 0, 0, 0, 12, 0},
         {},
         3,
         "Última consulta às 14:33: 12 vendas enviadas. 3 vendas aguardando envio."},
        {"one of each",
         {3, 0, 0, 0, 1, 0},
         {},
         1,
         "Última consulta às 14:33: 1 venda enviada. 1 venda aguardando envio."},
        {"nothing to do",
         {2, 0, 0, 0, 0, 0},
         {},
         0,
         "Última consulta às 14:33: Nenhuma venda enviada. Nenhuma venda aguardando envio."},
        {"some not accepted, a step failed",
         {14, 1, 0, 1, 11, 2},
         {"JSON inválido"},
         2,
         "Última consulta às 14:33: 11 vendas enviadas, 2 não aceitas. Houve um erro; veja o "
         "log de erros. 2 vendas aguardando envio."},
        {"credentials refused",
         {4, 0, 4, 4, 0, 1},
         {},
         5,
         "Última consulta às 14:33: Usuário ou senha recusados pela Scanntech. 5 vendas "
         "aguardando envio."},
        {"no exchange answered",
         {5, 5, 0, 0, 0, 5},
         {"Couldn't connect to server"},
         5,
         "Última consulta às 14:33: Scanntech não respondeu. 5 vendas aguardando envio."},
        {"the promotion download got no answer and nothing else was sent",
         {0, 0, 0, 0, 0, 0},
         {"Couldn't connect to server"},
         0,
         "Última consulta às 14:33: Scanntech não respondeu. Nenhuma venda aguardando envio."},
        {"a server error",
         {0, 0, 0, 0, 0, 0},
         {"HTTP/1.1 503 Service Unavailable"},
         5,
         "Última consulta às 14:33: Scanntech respondeu com erro. 5 vendas aguardando envio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckOutcomeText(ClassifyCheck(at, c.exchanges, c.failures, c.pending)), c.text);
    }
    EXPECT_EQ(CheckOutcomeText({at, CheckResult::DatabaseDown, {}, 1, std::nullopt}),
              "Última consulta às 14:33: Banco de dados indisponível.");
}

}  // namespace
}  // namespace monitor
