// Every text a person reads at run time (windows, tray, alerts and their reasons, the activity
// window, the service's lines, --status and --help), in Brazilian Portuguese, in one place.
#pragma once

#include <string_view>

/** Code that shows a text names it here and never spells it. Texts that the monitor's own
 *  routines define (the alerts' first lines, the error log's layout) stay where those routines
 *  are, exactly as written. Each section belongs to one part of the program; keep new texts in
 *  their section. */
namespace monitor::messages {

// --- Main window, tray icon and its states -----------------------------------------------------

/** The tray tooltip's first line and the small windows' title. */
inline constexpr std::string_view kProgramTitle = "Monitor de Promoções Scanntech";

// Why the tray icon shows its state: the tooltip's second line.
inline constexpr std::string_view kStateChecking = "Consultando a Scanntech agora.";
/** Followed by the time of the last check: "Funcionando normalmente. Última consulta às 14:33." */
inline constexpr std::string_view kStateWorkingAt = "Funcionando normalmente. Última consulta às ";
inline constexpr std::string_view kStateDatabaseDown = "Banco de dados indisponível.";
inline constexpr std::string_view kStateNoServiceRow =
    "Serviço Scanntech não configurado (config_scanntech sem linha).";
inline constexpr std::string_view kStateCredentialsRefused =
    "Usuário ou senha recusados pela Scanntech.";
inline constexpr std::string_view kStateNoAnswerOnce =
    "Scanntech não respondeu na última consulta; nova tentativa a cada minuto.";
/** Preceded by the number of checks: "3 consultas seguidas sem resposta da Scanntech." */
inline constexpr std::string_view kStateNoAnswerInARow =
    " consultas seguidas sem resposta da Scanntech.";
inline constexpr std::string_view kStateServiceErrorOnce =
    "Scanntech respondeu com erro na última consulta; nova tentativa a cada minuto.";
inline constexpr std::string_view kStateServiceErrorInARow =
    " consultas seguidas com erro da Scanntech.";
inline constexpr std::string_view kStateOneSaleRefused = "1 venda recusada pela Scanntech.";
/** Preceded by the number of sales. */
inline constexpr std::string_view kStateSalesRefused = " vendas recusadas pela Scanntech.";
inline constexpr std::string_view kStateWaitingOverADay =
    "Há vendas aguardando envio há mais de um dia.";
inline constexpr std::string_view kStateStepFailed =
    "Houve um erro na última consulta; veja o log de erros.";

// The status line at start, from the store's exchange log: "Última consulta em 13/12 às 14:33:
// Scanntech respondeu. 2 vendas aguardando envio."
inline constexpr std::string_view kHistoryCheckAt = "Última consulta em ";
inline constexpr std::string_view kHistoryAnswered = "Scanntech respondeu.";
inline constexpr std::string_view kHistoryNoAnswer = "Scanntech não respondeu.";
inline constexpr std::string_view kHistoryCredentialsRefused =
    "Usuário ou senha recusados pela Scanntech.";
inline constexpr std::string_view kHistoryServiceError = "Scanntech respondeu com erro.";

// The store's database while the desktop runs.
inline constexpr std::string_view kDatabaseWentDown =
    "O banco de dados da loja não está respondendo.\n\nO monitor continua tentando a cada minuto "
    "e avisa quando ele voltar; o ícone na bandeja fica vermelho enquanto isso.";
inline constexpr std::string_view kDatabaseBackTitle = "Banco de dados disponível";
inline constexpr std::string_view kDatabaseBack =
    "O banco de dados da loja voltou a responder; o monitor segue normalmente.";

// --- Alerts: the reasons beneath them, what to fix ---------------------------------------------

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

// --- Activity window ----------------------------------------------------------------------------

inline constexpr std::string_view kActivityTitle = "Atividade - Monitor de Promoções Scanntech";
// What each exchange with Scanntech was.
inline constexpr std::string_view kActivitySale = "Envio de venda";
inline constexpr std::string_view kActivityCancellation = "Cancelamento";
inline constexpr std::string_view kActivityPromotions = "Promoções";
inline constexpr std::string_view kActivityResendRequest = "Pedido de reenvio";
/** A check whose promotion download or resend step failed before Scanntech answered. */
inline constexpr std::string_view kActivityCheck = "Consulta";
// How Scanntech answered.
inline constexpr std::string_view kActivityAccepted = "Aceita";
/** Followed by the status in parentheses: "Recusada (400)". */
inline constexpr std::string_view kActivityRefused = "Recusada";
inline constexpr std::string_view kActivityNoAnswer = "Sem resposta";
// Why a check failed, in its row.
inline constexpr std::string_view kActivityFailedNoAnswer = "Falhou: Scanntech não respondeu";
inline constexpr std::string_view kActivityFailedCredentials = "Falhou: usuário ou senha recusados";
inline constexpr std::string_view kActivityFailedServiceError =
    "Falhou: Scanntech respondeu com erro";
inline constexpr std::string_view kActivityFailedDatabase = "Falhou: banco de dados indisponível";
/** The chart's title; followed by the number of days and kActivityChartDays. */
inline constexpr std::string_view kActivityChartTitle =
    "Vendas e cancelamentos aceitos pela Scanntech por dia, últimos ";
inline constexpr std::string_view kActivityChartDays = " dias";
inline constexpr std::string_view kActivityChartSales = "Vendas";
inline constexpr std::string_view kActivityChartCancellations = "Cancelamentos";
inline constexpr std::string_view kActivityChartRefused = "Vendas recusadas ou sem resposta";

// --- Service lines, --status, --once and --help -------------------------------------------------

}  // namespace monitor::messages
