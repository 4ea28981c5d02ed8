// Every text a person reads at run time (windows, tray, alerts and their reasons, the activity
// window, the service's lines, --status and --help), in Brazilian Portuguese, in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

/** Code that shows a text names it here and never spells it. Texts that the monitor's own
 *  routines define (the alerts' first lines, the error log's layout) stay where those routines
 *  are, exactly as written. Each section belongs to one part of the program; keep new texts in
 *  their section. Texts with figures or names in them are functions, written in
 *  messages_pt.cpp.
 *
 *  A test reads this file and messages_pt.cpp and fails on English words in any text literal:
 *  names of files, sections, keys, columns and options are fine, sentences are not. Raw text
 *  from libpq, libcurl or the system goes on a line of its own that starts with kRawDetail, so
 *  the person who fixes the problem reads our words first and the technician still has the
 *  original. */
namespace monitor::messages {

/** Starts the line that carries a library's or the server's own words, kept as they came. */
inline constexpr const char* kRawDetail = "Detalhe técnico: ";
/** `reason`, then the raw text on one kRawDetail line beneath it, its own line breaks made
 *  blanks (no such line when `raw` is empty). */
std::string WithRawDetail(const std::string& reason, const std::string& raw);

// --- Main window, tray icon and its states -----------------------------------------------------

/** The tray tooltip's first line and the small windows' title. */
inline constexpr std::string_view kProgramTitle = "Monitor de Promoções Scanntech";

// Why the tray icon shows its state: the tooltip's second line.
inline constexpr std::string_view kStateChecking = "Consultando a Scanntech agora.";
/** Followed by the time of the last check: "Funcionando normalmente. Última consulta às 14:33." */
inline constexpr std::string_view kStateWorkingAt = "Funcionando normalmente. Última consulta às ";
inline constexpr std::string_view kStateNoServiceRow =
    "Serviço Scanntech não configurado (config_scanntech sem linha).";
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

// The store's database while the desktop runs.
inline constexpr std::string_view kDatabaseWentDown =
    "O banco de dados da loja não está respondendo.\n\nO monitor continua tentando a cada minuto "
    "e avisa quando ele voltar; o ícone na bandeja fica vermelho enquanto isso.";
inline constexpr std::string_view kDatabaseBackTitle = "Banco de dados disponível";
inline constexpr std::string_view kDatabaseBack =
    "O banco de dados da loja voltou a responder; o monitor segue normalmente.";
inline constexpr const char* kNoCheckYet = "Aguardando a primeira consulta.";
inline constexpr const char* kCheckNowItem = "Consultar agora";
inline constexpr const char* kActivityItem = "Atividade";
inline constexpr const char* kDatabaseDown = "Banco de dados indisponível.";
inline constexpr const char* kCredentialsRefusedShort =
    "Usuário ou senha recusados pela Scanntech.";
inline constexpr const char* kServiceSilent = "Scanntech não respondeu.";
inline constexpr const char* kServiceError = "Scanntech respondeu com erro.";
inline constexpr const char* kStepFailed = " Houve um erro; veja o log de erros.";
/** "Nenhuma venda aguardando envio.", "1 venda aguardando envio.", "3 vendas ...". */
std::string PendingSales(std::int64_t n);
/** "Nenhuma venda enviada", "1 venda enviada", "12 vendas enviadas". */
std::string SalesSent(std::int64_t n);
/** ", 1 não aceita", ", 2 não aceitas". */
std::string SalesNotAccepted(std::int64_t n);
/** "Última consulta às 14:33: " */
std::string LastCheckAt(int hour, int minute);
/** The sales that fail on their own, on the status line, --status and the service's line:
 *  "2 vendas com erro, a mais antiga de 05/12/2026; veja o log de erros." */
inline std::string SalesFailing(std::int64_t sales, const std::string& oldestDay) {
    return std::to_string(sales) + (sales == 1 ? " venda com erro" : " vendas com erro") +
           (oldestDay.empty() ? std::string() : ", a mais antiga de " + oldestDay) +
           "; veja o log de erros.";
}

// --- Alerts: the reasons beneath them, what to fix ---------------------------------------------

inline constexpr const char* kUnknownError = "Erro desconhecido.";
inline constexpr const char* kMainModuleMissing = "O módulo de dados principal não foi criado.";
inline constexpr const char* kMainModuleNotCreated =
    "Não foi possível criar o módulo de dados principal.";
inline constexpr const char* kFrameworkConnectionMissing =
    "A conexão do sistema com o banco de dados ainda não foi aberta.";
/** What ParsePort says of a value that is not a whole number, or not a port. */
std::string NotAnInteger(const std::string& value);
std::string NotAPort(const std::string& value);

/** The settings file, arquivo.ini. `file` is its full path. */
std::string PortNotANumber(const std::string& value, const std::string& file);
std::string SettingsFileMissing(const std::string& file);
std::string SettingsFileUnreadable(const std::string& file, const std::string& why);
std::string SettingsFileIsFolder(const std::string& file);
std::string SettingsLineUnreadable(int line, const std::string& file, const std::string& text);
inline constexpr const char* kNoSettingRead =
    " Nenhuma configuração pôde ser lida dele; foram usados os valores padrão (host 127.0.0.1, "
    "porta 5432, banco tarvelo, usuário postgres).";
std::string KeyBeforeSection(const std::string& entry, const std::string& file, const char* home);
std::string SectionNotRead(const std::string& section, const std::string& file);
std::string KeyInOtherSection(const std::string& entry, const std::string& section,
                              const std::string& file, const char* home);
std::string MoreKeysNotRead(int more, const std::string& file);

/** The error log itself cannot be written. */
std::string CannotCreateFolder(const std::string& folder, const std::string& raw);
std::string CannotOpenErrorLog(const std::string& file, const std::string& raw);
std::string CannotWriteErrorLog(const std::string& file, const std::string& raw);

/** Why the store's database refused or did not answer the connection, in words that say what
 *  to fix; the server's or libpq's own text follows on a kRawDetail line. */
std::string PasswordRefused(const std::string& user, const std::string& file);
std::string UserUnknown(const std::string& user, const std::string& file);
std::string DatabaseMissing(const std::string& nome, const std::string& server,
                            const std::string& file);
std::string ServerSilent(const std::string& server, const std::string& file);
std::string HostUnknown(const std::string& host, const std::string& file);
std::string AccessNotAllowed(const std::string& user, const std::string& nome);
std::string TooManyConnections(const std::string& server);
std::string TablesMissing(const std::string& nome, const std::string& file);
inline constexpr const char* kConnectionFailedOther = "O banco de dados não aceitou a conexão.";
inline constexpr const char* kDatabaseFailedOther = "O banco de dados informou um erro.";

/** config_scanntech. */
inline constexpr const char* kNoServiceRow =
    "config_scanntech não tem nenhuma linha: o endereço da Scanntech, usuario, senha e os "
    "recursos ficam nela (veja o README); toda consulta falha até que ela exista.";
inline constexpr const char* kNoServiceRowShort =
    "config_scanntech não tem nenhuma linha: o endereço da Scanntech (urlbase), usuario, senha "
    "e os recursos ficam nela.";
inline constexpr const char* kUrlbaseEmpty =
    "urlbase de config_scanntech está vazio: o endereço da Scanntech não foi informado.";

/** One monitor per store. */
std::string HeldElsewhere(const std::string& where);
inline constexpr const char* kLockHolderUnknown = "outra sessão (que pode ter acabado de sair)";
inline constexpr const char* kProgramWithoutName = "um programa sem nome";
/** "<program> em <address>". */
std::string ProgramAt(const std::string& program, const std::string& address);
inline constexpr const char* kLocalSocket = "um soquete local";
inline constexpr const char* kUnknownAddress = "um endereço desconhecido";
inline constexpr const char* kLockHolderHidden = "uma sessão que este usuário não pode ver";
inline constexpr const char* kLockWaits = " Este monitor não consulta nada até poder assumir.";
inline constexpr const char* kHoldsStoreAgain = "Este monitor voltou a cuidar da loja.";
inline constexpr const char* kLockLostDuringCheck =
    "Não foi possível confirmar a trava do monitor na loja depois que uma sessão do banco de "
    "dados foi renovada; a consulta parou ali.";
/** The stored minutes between promotion checks out of range; "{valor}" is the stored value. */
inline constexpr std::string_view kCheckIntervalNegative =
    "minutosentreconsultapromocao em config_scanntech vale {valor}, um número negativo de "
    "minutos: a consulta de promoções é feita a cada minuto, como com 0, até o valor ser "
    "corrigido (o padrão é 30).";
inline constexpr std::string_view kCheckIntervalTooLong =
    "minutosentreconsultapromocao em config_scanntech vale {valor} minutos, mais de 31 dias: a "
    "próxima consulta de promoções fica para daqui a 31 dias (44640 minutos), até o valor ser "
    "corrigido (o padrão é 30).";

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

inline constexpr const char* kScanntechModuleMissing =
    "O módulo de dados da Scanntech não foi criado.";
inline constexpr const char* kScanntechModuleNotCreated =
    "Não foi possível criar o módulo de dados da Scanntech.";
/** `statusLine`: "HTTP/1.1 401 Unauthorized". */
std::string CredentialsRefused(const std::string& statusLine);
/** The kinds of pass that SilenceText names, and what each leaves waiting. */
inline constexpr const char* kPendingSalesPass = "o envio das vendas pendentes";
inline constexpr const char* kPendingSalesLeft = "vendas pendentes";
inline constexpr const char* kClosingsPass = "o envio dos fechamentos";
inline constexpr const char* kClosingsLeft = "movimentos de caixa";
inline constexpr const char* kResendPass = "o reenvio";
inline constexpr const char* kResendLeft = "vendas e fechamentos pedidos";
/** The upload pass ended after `silent` requests in a row got no answer. */
std::string PassSilenced(int silent, const std::string& pass, std::size_t left,
                         const std::string& what, const std::string& lastFailure = {});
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
/** Why a request got no answer, in the status line after "Scanntech não respondeu". */
inline constexpr std::string_view kNoAnswerRefused = "conexão recusada";
inline constexpr std::string_view kNoAnswerReset = "conexão interrompida";
inline constexpr std::string_view kNoAnswerTimedOut = "tempo esgotado";
inline constexpr std::string_view kNoAnswerTls = "certificado ou TLS recusado";
inline constexpr std::string_view kNoAnswerNameNotFound = "endereço não encontrado";
inline constexpr std::string_view kNoAnswerTooManyRedirects = "redirecionamentos demais";
inline constexpr std::string_view kNoAnswerProxy = "o proxy falhou ou recusou";
/** A check whose request the service sent elsewhere, not followed. */
inline constexpr std::string_view kRedirectRefused =
    "Scanntech redirecionou para outro endereço; veja o log de erros.";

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
inline constexpr const char* kNoAnswerStatus = "sem resposta";
inline constexpr const char* kColumnTime = "Hora";
inline constexpr const char* kColumnType = "Tipo";
inline constexpr const char* kColumnSale = "Venda";
inline constexpr const char* kColumnStatus = "Situação";
inline constexpr const char* kColumnDuration = "Duração (ms)";
inline constexpr const char* kCannotReadDatabase = "Não foi possível ler o banco de dados.";
inline constexpr const char* kNoSaleWaiting = "Nenhuma venda aguardando envio";
inline constexpr const char* kOneSaleWaiting = "1 venda aguardando envio";
/** "%1": how many. */
inline constexpr const char* kSalesWaiting = "%1 vendas aguardando envio";
inline constexpr const char* kOneWithCancellation = ", 1 com cancelamento";
inline constexpr const char* kWithCancellation = ", %1 com cancelamento";
inline constexpr const char* kOldestOf = ", a mais antiga de ";

// --- Service lines, --status, --once and --help -------------------------------------------------

inline constexpr const char* kCheckStarted = "consulta iniciada";
inline constexpr const char* kCheckEnded = "consulta terminada";
/** "(sem resumo: <why>)" */
std::string NoSummary(const std::string& why);
/** What one check did, for the line after it: the promotions stored and how their number
 *  changed, and the sales, cancellations and exchanges of the check itself ("+2"). */
struct SummaryFigures {
    std::string promotions;  // "aceitas 3, rejeitadas 1" or empty: none
    std::string promotionsDelta;
    std::string salesDelta;
    std::string cancellationsDelta;
    std::string logstDelta;
    std::string nextCheck;  // empty: at the next tick
    std::int64_t credentialsRefused = 0;
};
std::string SummaryLine(const SummaryFigures& f);
inline constexpr const char* kPromotionWithoutState = "(sem situação)";
/** "; requisições 4, sem resposta 0, com status 400 ou mais 1; " */
std::string RequestFigures(std::int64_t total, std::int64_t noAnswer, std::int64_t failed);
std::string Connected(const std::string& razaoSocial, const std::string& cnpj);
/** The service's first line, with how often it looks at the schedule ("uma vez por minuto"). */
std::string Monitoring(std::chrono::milliseconds tick);
inline constexpr const char* kStopped = "Parado.";

/** --status as text: the labels of its lines and its states. */
inline constexpr const char* kStatusService = "Serviço Scanntech:  ";
inline constexpr const char* kStatusNotSet = "(não informado)";
inline constexpr const char* kStatusLastExchange = "Última troca:       ";
inline constexpr const char* kStatusLastSuccess = "Último sucesso:     ";
inline constexpr const char* kStatusNextCheck = "Próxima consulta:   ";
inline constexpr const char* kStatusAtNextTick = "no próximo minuto";
inline constexpr const char* kStatusPending = "Pendentes:          ";
inline constexpr const char* kStatusLast24h = "Últimas 24 horas:   ";
inline constexpr const char* kStatusNoExchanges = "nenhuma troca";
inline constexpr const char* kStatusLastError = "Último erro:        ";
inline constexpr const char* kStatusUnknown = "desconhecido. ";
inline constexpr const char* kStatusNone = "nenhum";
inline constexpr const char* kStatusState = "Situação:           ";
inline constexpr const char* kStatusHealthy = "em dia";
inline constexpr const char* kStatusNoExchangeYet =
    "nenhuma troca com a Scanntech ainda (aguardando a primeira consulta)";
/** "com problemas: <reason>" */
std::string StatusDegraded(const std::string& reason);
/** "12 vendas, 2 delas cancelamentos" and "; a mais antiga de 2023-12-01". */
std::string StatusPendingSales(std::int64_t sales, std::int64_t cancellations);
std::string StatusOldestPending(const std::string& date);
/** "sem resposta", "status 200". */
std::string StatusOfExchange(std::int64_t status);
inline constexpr const char* kDegradedNoAnswer = "a troca mais recente ficou sem resposta";
inline constexpr const char* kDegradedRedirected =
    "a troca mais recente foi redirecionada para outro endereço e não foi seguida";
std::string DegradedAnsweredWith(std::int64_t status);
inline constexpr const char* kDegradedLogUnreadable = "o log de erros não pode ser lido";
inline constexpr const char* kDegradedErrorAfterSuccess =
    "um erro foi registrado depois da última troca bem-sucedida";
/** Why --status has no report. */
std::string StatusNoDatabase(const std::string& file, const std::string& reason);
std::string StatusDatabaseFailed(const std::string& raw);
std::string StatusUnreadable(const std::string& raw);
/** The error log could not be read. */
std::string ErrorLogUnreadable(const std::string& file, const std::string& why);
inline constexpr const char* kNotAFile = "não é um arquivo";

/** The command line. */
std::string UsageText(std::string_view program, bool withDesktop, bool windowsService);
std::string UnknownOption(const std::string& option);
inline constexpr const char* kDirNeedsFolder = "--dir precisa de uma pasta: --dir PASTA";
inline constexpr const char* kJsonNeedsStatus = "--json só vale com --status";
std::string NoSuchFolder(const std::string& folder);
inline constexpr const char* kNoDisplay =
    "não há tela onde mostrar a janela (DISPLAY e WAYLAND_DISPLAY estão vazios); use --headless "
    "para monitorar sem janelas";

/** The Windows service's commands (scanntech-monitord --install-service, --uninstall-service,
 *  --service); the system's own words follow the failures. */
inline constexpr const char* kServiceManagerUnavailable =
    "não foi possível abrir o gerenciador de serviços";
inline constexpr const char* kServiceNotRegistered = "não foi possível registrar o serviço";
inline constexpr const char* kServiceNotOpened = "não foi possível abrir o serviço";
inline constexpr const char* kServiceNotRemoved = "não foi possível remover o serviço";
inline constexpr const char* kServiceNeedsAdministrator =
    "Execute num prompt de comando aberto com \"Executar como administrador\".";
inline constexpr const char* kServiceOnlyForManager =
    "--service é para o gerenciador de serviços; execute sem ela num console";
inline constexpr const char* kServiceAskedToStop =
    "O serviço em execução recebeu o pedido de parar.";
std::string ServiceRegistered(const std::string& name, const std::string& command);
std::string ServiceRemoved(const std::string& name);
std::string ServiceCommandTakesDir(const std::string& command);
/** The service ended on an unexpected failure (its last event). */
std::string ServiceStopped(const std::string& what);
/** --status: the line of the sales failing on their own, and why the store counts as
 *  degraded when there are any. */
inline constexpr std::string_view kStatusFailingLabel = "Vendas com erro:    ";
inline constexpr std::string_view kStatusNoFailing = "nenhuma";
inline constexpr std::string_view kDegradedSalesFailing =
    "há vendas com erro, que não são enviadas até serem corrigidas";
/** The settings file is there but this user may not read it (the service's folder is open to
 *  root and to the folder's group only): who may, and how to join them. `group` is the folder's
 *  group; empty or root, there is no group to join. */
inline std::string SettingsNotReadable(std::string_view file, std::string_view group) {
    std::string text = "sem permissão para ler " + std::string(file) + ". ";
    if (group.empty() || group == "root") return text + "Rode com sudo (como administrador).";
    return text + "Rode com sudo, ou entre no grupo " + std::string(group) +
           " (sudo adduser SEU_USUARIO " + std::string(group) + ") e abra uma nova sessão.";
}

}  // namespace monitor::messages
