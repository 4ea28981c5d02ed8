// Every text a person reads at run time (windows, tray, alerts and their reasons, the activity
// window, the service's lines, --status and --help), in Brazilian Portuguese, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/** Code that shows a text names it here and never spells it. Texts that the monitor's own
 *  routines define (the alerts' first lines, the error log's layout) stay where those routines
 *  are, exactly as written. Each section belongs to one part of the program; keep new texts in
 *  their section. */
namespace monitor::messages {

// --- Main window, tray icon and its states -----------------------------------------------------

/** The sales that fail on their own, on the status line, --status and the service's line:
 *  "2 vendas com erro, a mais antiga de 05/12/2026; veja o log de erros." */
inline std::string SalesFailing(std::int64_t sales, const std::string& oldestDay) {
    return std::to_string(sales) + (sales == 1 ? " venda com erro" : " vendas com erro") +
           (oldestDay.empty() ? std::string() : ", a mais antiga de " + oldestDay) +
           "; veja o log de erros.";
}

// --- Alerts: the reasons beneath them, what to fix ---------------------------------------------

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

/** How the error-log entry of a skipped sale begins: the sale's code follows, then a space
 *  (upload::SkippedSaleOf reads it back for --status). */
inline constexpr std::string_view kSaleSkippedLead = "Venda ";

/** A sale that could not be read, built or flagged: skipped in this check, the others go on. */
inline std::string SaleSkipped(std::int32_t codvenda, const std::string& reason) {
    return std::string(kSaleSkippedLead) + std::to_string(codvenda) +
           " não enviada nesta consulta; as outras vendas seguem e esta será tentada de novo na "
           "próxima consulta. Motivo: " +
           reason;
}

/** A resend request whose sales or closings could not be selected: the other requests go on. */
inline std::string ResendRequestSkipped(const std::string& request, const std::string& reason) {
    return "Solicitação de reenvio de " + request +
           " não atendida nesta consulta; as outras seguem e esta será atendida quando a "
           "Scanntech a listar de novo. Motivo: " +
           reason;
}

/** Names a resend request: "movimentos de 2024-03-17, caixa 7". */
inline std::string ResendRequestName(bool movements, const std::string& day, std::int32_t caixa) {
    return std::string(movements ? "movimentos" : "fechamentos") + " de " + day +
           (caixa > 0 ? ", caixa " + std::to_string(caixa) : std::string(", todos os caixas"));
}

/** Names the request of a promotions or resend answer: "promoções ACEPTADA (GET resource)". */
inline std::string PromotionsRequest(const std::string& estado) {
    return "promoções " + estado;
}
inline constexpr std::string_view kMovementResendsRequest = "solicitações de reenvio de movimentos";
inline constexpr std::string_view kClosingResendsRequest = "solicitações de reenvio de fechamentos";

/** Follows the message of a request that failed before its answer could be read. */
inline std::string OnRequest(const std::string& request) {
    return "(pedido de " + request + ")";
}

/** An answer whose status is not 200 (401 and 403 say the credentials instead). */
inline std::string AnswerStatusNot200(const std::string& request, int status,
                                      const std::string& statusText) {
    return "A Scanntech respondeu ao pedido de " + request + " com o status " +
           std::to_string(status) + (statusText.empty() ? "" : " " + statusText) +
           " em vez de 200: nada foi gravado e a consulta será repetida.";
}

/** An answer of status 200 that cannot be read. */
inline std::string AnswerUnreadable(const std::string& request, const std::string& why) {
    return "A resposta da Scanntech ao pedido de " + request + " não pôde ser lida (" + why +
           "): nada foi gravado e a consulta será repetida.";
}

/** Why an answer cannot be read. */
inline constexpr std::string_view kAnswerNotJson = "não é JSON, ou está incompleta";
inline std::string AnswerTooDeep(std::size_t depth) {
    return "o JSON se aninha em mais de " + std::to_string(depth) + " níveis";
}
inline constexpr std::string_view kAnswerNumberOutOfRange = "traz um número fora do alcance";
/** A member, or the whole answer (`member` empty), of another type than expected. */
inline std::string AnswerWrongType(const std::string& member, const std::string& found,
                                   const std::string& expected) {
    return (member.empty() ? std::string("a resposta") : "o membro \"" + member + "\"") + " traz " +
           found + " onde se espera " + expected;
}
inline constexpr std::string_view kJsonObject = "um objeto";
inline constexpr std::string_view kJsonList = "uma lista";
inline constexpr std::string_view kJsonText = "um texto";
inline constexpr std::string_view kJsonNumber = "um número";
inline constexpr std::string_view kJsonWholeNumber = "um número inteiro";
inline constexpr std::string_view kJsonBoolean = "um valor lógico";
inline constexpr std::string_view kJsonNull = "null";

// --- Activity window ----------------------------------------------------------------------------

// --- Service lines, --status, --once and --help -------------------------------------------------

/** --status: the line of the sales failing on their own, and why the store counts as
 *  degraded when there are any. */
inline constexpr std::string_view kStatusFailingLabel = "Vendas com erro:    ";
inline constexpr std::string_view kStatusNoFailing = "nenhuma";
inline constexpr std::string_view kDegradedSalesFailing =
    "há vendas com erro, que não são enviadas até serem corrigidas";

}  // namespace monitor::messages
