// The words the "Atividade" window shows for an exchange and for a failed check.
#pragma once

#include <cstdint>
#include <string>

#include "app/check_outcome.h"
#include "store/activity_queries.h"

namespace monitor {

/** "Envio de venda", "Cancelamento", "Promoções", "Pedido de reenvio"; an unknown type as
 *  logged. */
std::string ExchangeKindWords(const ActivityRow& row);

/** "Aceita", "Recusada (400)", "Sem resposta". */
std::string ExchangeAnswerWords(std::int64_t status);

/** Why a check did not get through: "Falhou: Scanntech não respondeu". */
std::string FailedCheckWords(CheckResult result);

}  // namespace monitor
