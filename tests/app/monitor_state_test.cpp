// The monitor's state at a glance from its facts: which of the four, and why in words.
#include "app/monitor_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace monitor {
namespace {

// Builds an outcome dated 14:33 on the same day as each case's `now`, which is why the expected
// texts quote "14:33"; pending is zeroed so only the result and fields set afterwards decide the
// state.
CheckOutcome Check(CheckResult result) {
    CheckOutcome o;
    o.time = EncodeDateTime(2026, 12, 13, 14, 33);
    o.result = result;
    o.pending = 0;
    return o;
}

TEST(MonitorState, EachOutcomeGivesItsStateAndWhy) {
    const TDateTime now = EncodeDateTime(2026, 12, 13, 14, 40);
    // Three refused sales and one refused sale are both built so the text's singular and plural
    // forms are each checked: "1 venda recusada" against "3 vendas recusadas".
    CheckOutcome refused = Check(CheckResult::Done);
    refused.exchanges.salesRefused = 3;
    CheckOutcome refusedOne = Check(CheckResult::Done);
    refusedOne.exchanges.salesRefused = 1;
    // A failed step on an otherwise Done check still gives Attention.
    CheckOutcome stepFailed = Check(CheckResult::Done);
    stepFailed.failedSteps = 1;
    struct Case {
        const char* name;
        MonitorFacts facts;
        MonitorStatus expected;
    };
    // Each case's facts list, in order, whether a check is running, the last outcome, a run count,
    // the oldest waiting sale and now. A running check gives Checking even over a DatabaseDown
    // outcome with a count of 3. NoAnswer gives Attention at a count of 1 but Failing at 4, while
    // ServiceError is already Failing at 2. A sale dated the day before still gives Working
    // although 38h40m have passed since its midnight; one dated two days back gives Attention.
    const std::vector<Case> cases{
        {"before the first check",
         {false, std::nullopt, 0, std::nullopt, now},
         {MonitorState::Working, "Aguardando a primeira consulta."}},
        {"checking",
         {true, Check(CheckResult::DatabaseDown), 3, std::nullopt, now},
         {MonitorState::Checking, "Consultando a Scanntech agora."}},
        {"all sent",
         {false, Check(CheckResult::Done), 0, std::nullopt, now},
         {MonitorState::Working, "Funcionando normalmente. Última consulta às 14:33."}},
        {"yesterday's sale waits",
         {false, Check(CheckResult::Done), 0, EncodeDateTime(2026, 12, 12, 0, 0), now},
         {MonitorState::Working, "Funcionando normalmente. Última consulta às 14:33."}},
        {"a sale waits over a day",
         {false, Check(CheckResult::Done), 0, EncodeDateTime(2026, 12, 11, 0, 0), now},
         {MonitorState::Attention, "Há vendas aguardando envio há mais de um dia."}},
        {"one sale refused",
         {false, refusedOne, 0, std::nullopt, now},
         {MonitorState::Attention, "1 venda recusada pela Scanntech."}},
        {"sales refused",
         {false, refused, 0, std::nullopt, now},
         {MonitorState::Attention, "3 vendas recusadas pela Scanntech."}},
        {"a step failed",
         {false, stepFailed, 0, std::nullopt, now},
         {MonitorState::Attention, "Houve um erro na última consulta; veja o log de erros."}},
        {"no answer once",
         {false, Check(CheckResult::NoAnswer), 1, std::nullopt, now},
         {MonitorState::Attention,
          "Scanntech não respondeu na última consulta; nova tentativa a cada minuto."}},
        {"no answer again",
         {false, Check(CheckResult::NoAnswer), 4, std::nullopt, now},
         {MonitorState::Failing, "4 consultas seguidas sem resposta da Scanntech."}},
        {"service error once",
         {false, Check(CheckResult::ServiceError), 1, std::nullopt, now},
         {MonitorState::Attention,
          "Scanntech respondeu com erro na última consulta; nova tentativa a cada minuto."}},
        {"service error again",
         {false, Check(CheckResult::ServiceError), 2, std::nullopt, now},
         {MonitorState::Failing, "2 consultas seguidas com erro da Scanntech."}},
        {"credentials refused",
         {false, Check(CheckResult::CredentialsRefused), 1, std::nullopt, now},
         {MonitorState::Failing, "Usuário ou senha recusados pela Scanntech."}},
        {"database down",
         {false, Check(CheckResult::DatabaseDown), 1, std::nullopt, now},
         {MonitorState::Failing, "Banco de dados indisponível."}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure, since all the cases share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusOf(c.facts), c.expected);
    }
}

}  // namespace
}  // namespace monitor
