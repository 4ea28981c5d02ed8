/*
 * Builds the Portuguese text the monitor shows or writes: the main-window and tray phrases, alerts
 * about the settings file and the database connection, failures of remote requests, the summary
 * and --status pieces, and the --help text. Each function returns a new string and keeps no state.
 * Small shared helpers fix the forms used throughout. Count picks singular or plural from a
 * number. InFile names a key inside a section of the settings file. WithRawDetail adds a library's
 * own error words on a separate marked line after the monitor's sentence.
 */
#include "common/messages_pt.h"

#include <cstdio>

namespace monitor::messages {
namespace {

// The singular noun is used only for exactly 1, so 0 and negative numbers take the plural:
// Count(0, ...) gives "0 vendas ...". Callers that want a special phrase for zero check it first.
std::string Count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// For example, InFile("senha", "dadosbanco", "arquivo.ini") gives "senha em [dadosbanco] de
// arquivo.ini", ready to follow "confira".
std::string InFile(const char* key, const char* section, const std::string& file) {
    return std::string(key) + " em [" + section + "] de " + file;
}

}  // namespace

std::string WithRawDetail(const std::string& reason, const std::string& raw) {
    // An empty raw detail leaves the reason alone, with no marked second line.
    if (raw.empty()) return reason;
    // One line, so that no line of a library's words goes without the mark (libpq's hints
    // follow on a line of their own).
    std::string line;
    // blank records that a newline, carriage return or tab was skipped, so a single space replaces
    // a whole run of them.
    bool blank = false;
    for (const char c : raw) {
        if (c == '\n' || c == '\r' || c == '\t') {
            blank = true;
            continue;
        }
        // No space is added at the start or after a space already written. None is added at the
        // end either, since a trailing run is never followed by a character. "ERROR: x\r\nHINT:
        // y\n" becomes "ERROR: x HINT: y".
        if (blank && !line.empty() && line.back() != ' ') line += ' ';
        blank = false;
        line += c;
    }
    // The header's kRawDetail prefix sets the library's text apart from the monitor's own
    // sentence.
    return reason + "\n" + kRawDetail + line;
}

// --- Main window, tray icon and its states

std::string Monitoring(std::chrono::milliseconds tick) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    std::string how;
    // Exactly one minute is tested first, so the text never reads "1 minutos". 300000 ms gives "a
    // cada 5 minutos". 90000 ms is not a whole number of minutes and gives "a cada 90000 ms".
    if (tick == minutes(1)) {
        how = "uma vez por minuto";
    } else if (tick % minutes(1) == milliseconds(0)) {
        how = "a cada " + std::to_string(tick / minutes(1)) + " minutos";
    } else {
        how = "a cada " + std::to_string(tick.count()) + " ms";
    }
    return "Monitorando: a agenda é vista agora e " + how + ". Para parar, SIGTERM ou Ctrl+C.";
}

std::string PendingSales(std::int64_t n) {
    // Zero gets its own sentence, and any other count goes through Count. SalesSent below follows
    // the same rule.
    if (n == 0) return "Nenhuma venda aguardando envio.";
    return Count(n, "venda aguardando envio.", "vendas aguardando envio.");
}

std::string SalesSent(std::int64_t n) {
    if (n == 0) return "Nenhuma venda enviada";
    return Count(n, "venda enviada", "vendas enviadas");
}

std::string SalesNotAccepted(std::int64_t n) {
    // Begins with ", " because it is added after the SalesSent text. It has no case for zero, so 0
    // reads "0 não aceitas".
    return ", " + Count(n, "não aceita", "não aceitas");
}

std::string LastCheckAt(int hour, int minute) {
    char text[48];
    // Hour and minute are padded to two digits, so 9 and 5 give "09:05". The text ends in ": " so
    // that the result of the check can follow it.
    std::snprintf(text, sizeof text, "Última consulta às %02d:%02d: ", hour, minute);
    return text;
}

// --- Alerts

std::string NotAnInteger(const std::string& value) {
    return "'" + value + "' não é um número inteiro válido";
}

std::string NotAPort(const std::string& value) {
    return "'" + value + "' não é um número de porta (de 1 a 65535)";
}

std::string PortNotANumber(const std::string& value, const std::string& file) {
    // Unlike NotAPort, this names the key, the section and the file, so the alert says where to
    // make the correction.
    return "porta=" + value + " em [dadosbanco] de " + file +
           " não é um número de porta (de 1 a 65535): corrija o valor de porta.";
}

std::string SettingsFileMissing(const std::string& file) {
    // The fallback values are written into the sentence itself, not read from anywhere.
    return "O arquivo de configurações " + file +
           " não existe; foram usados os valores padrão (host 127.0.0.1, porta 5432, banco "
           "tarvelo, usuário postgres).";
}

std::string SettingsFileUnreadable(const std::string& file, const std::string& why) {
    return WithRawDetail("Não foi possível ler o arquivo de configurações " + file + ".", why);
}

std::string SettingsFileIsFolder(const std::string& file) {
    return "O arquivo de configurações " + file + " é uma pasta, não um arquivo.";
}

std::string SettingsLineUnreadable(int line, const std::string& file, const std::string& text) {
    // The unreadable line is quoted as given, and the hint names the three line forms that are
    // expected.
    return "A linha " + std::to_string(line) + " do arquivo de configurações " + file +
           " não pôde ser lida: \"" + text +
           "\" (esperado [seção], chave=valor ou um comentário começando com ;).";
}

std::string KeyBeforeSection(const std::string& entry, const std::string& file, const char* home) {
    // home is the section where the key belongs, or null when there is none. With null, the
    // sentence ends right after "não é lido".
    std::string text = entry + " está antes de qualquer seção de " + file + " e não é lido";
    return text + (home != nullptr ? std::string(": o lugar dele é [") + home + "]." : ".");
}

std::string SectionNotRead(const std::string& section, const std::string& file) {
    return "[" + section + "] em " + file +
           " não é uma seção que o monitor lê ([bd] e [dadosbanco]): as chaves dela não são "
           "lidas.";
}

std::string KeyInOtherSection(const std::string& entry, const std::string& section,
                              const std::string& file, const char* home) {
    // Unlike KeyBeforeSection, this joins home with no test, so the caller must pass a section
    // that is not null.
    return entry + " em [" + section + "] de " + file + " não é lido: o lugar dele é [" + home +
           "].";
}

std::string MoreKeysNotRead(int more, const std::string& file) {
    // Always uses the plural "chaves", with more printed as given.
    return "... e mais " + std::to_string(more) + " chaves assim em " + file + ".";
}

std::string CannotCreateFolder(const std::string& folder, const std::string& raw) {
    // This and the two error-log alerts below pass the system's text through WithRawDetail, so the
    // system's own words follow on the marked line.
    return WithRawDetail("Não foi possível criar a pasta " + folder + ".", raw);
}

std::string CannotOpenErrorLog(const std::string& file, const std::string& raw) {
    return WithRawDetail("Erro de E/S: não foi possível abrir o log de erros " + file + ".", raw);
}

std::string CannotWriteErrorLog(const std::string& file, const std::string& raw) {
    return WithRawDetail("Erro de E/S: não foi possível gravar no log de erros " + file + ".", raw);
}

std::string PasswordRefused(const std::string& user, const std::string& file) {
    // The connection alerts from here to HostUnknown end by pointing, through InFile, at the
    // settings key to check.
    return "O servidor recusou a senha do usuário " + user + ": confira " +
           InFile("senha", "dadosbanco", file) + ".";
}

std::string UserUnknown(const std::string& user, const std::string& file) {
    return "O usuário " + user + " não existe no servidor: confira " +
           InFile("login", "dadosbanco", file) + ".";
}

std::string DatabaseMissing(const std::string& nome, const std::string& server,
                            const std::string& file) {
    return "O banco de dados " + nome + " não existe no servidor " + server + ": confira " +
           InFile("nome", "bd", file) + ".";
}

std::string ServerSilent(const std::string& server, const std::string& file) {
    // No single key is to blame, so the sentence names host in [bd] and porta in [dadosbanco]
    // itself.
    return "O servidor " + server +
           " não responde: confira se o PostgreSQL está funcionando nesse computador e os "
           "valores de host em [bd] e porta em [dadosbanco] de " +
           file + ".";
}

std::string HostUnknown(const std::string& host, const std::string& file) {
    return "O computador " + host + " não foi encontrado na rede: confira " +
           InFile("host", "bd", file) + ".";
}

std::string AccessNotAllowed(const std::string& user, const std::string& nome) {
    // Names no settings key, because the remedy lies in the server's pg_hba.conf rather than in
    // the file.
    return "O servidor não aceita conexões deste computador para o usuário " + user + " no banco " +
           nome + ": peça ao responsável pelo servidor que libere o acesso (pg_hba.conf).";
}

std::string TooManyConnections(const std::string& server) {
    return "O servidor " + server +
           " está com o número máximo de conexões abertas: tente de novo em alguns minutos.";
}

std::string TablesMissing(const std::string& nome, const std::string& file) {
    return "O banco de dados " + nome +
           " não tem uma tabela ou coluna que o monitor lê: confira se " +
           InFile("nome", "bd", file) + " é o banco da Tarvelo.";
}

std::string HeldElsewhere(const std::string& where) {
    // where is placed after the colon as given. ProgramAt builds a phrase of the form "program em
    // address".
    return "Outro monitor da Scanntech está funcionando neste banco de dados: " + where +
           ". Só um monitor pode trabalhar no banco de uma loja de cada vez.";
}

std::string ProgramAt(const std::string& program, const std::string& address) {
    return program + " em " + address;
}

// --- Scanntech requests and sale uploads

std::string CredentialsRefused(const std::string& statusLine) {
    // statusLine becomes the marked raw detail, so the server's status line appears under the
    // advice.
    return WithRawDetail(
        "A Scanntech recusou o usuário e a senha: confira usuario e senha em config_scanntech.",
        statusLine);
}

std::string PassSilenced(int silent, const std::string& pass, std::size_t left,
                         const std::string& what, const std::string& lastFailure) {
    // An empty lastFailure means no reply came at all and gets a generic list of causes. Otherwise
    // the last failure is quoted.
    const std::string why =
        lastFailure.empty()
            ? std::string(
                  "conexão recusada ou interrompida, ou sem resposta dentro do tempo limite")
            : "a última: " + lastFailure;
    // left and what are joined as a number followed by a noun, so the caller supplies the noun in
    // the form that fits. silent is always followed by the plural "envios".
    return "A Scanntech não respondeu a " + std::to_string(silent) + " envios seguidos (" + why +
           "): " + pass + " parou ali e mais " + std::to_string(left) + " " + what +
           " esperam a próxima consulta.";
}

// --- Service lines, --status and --help

std::string NoSummary(const std::string& why) {
    return "(sem resumo: " + why + ")";
}

std::string SummaryLine(const SummaryFigures& f) {
    std::string text =
        "promoções " + (f.promotions.empty() ? std::string("nenhuma") : f.promotions);
    text += " (" + f.promotionsDelta + ")";
    text += "; vendas enviadas " + f.salesDelta;
    text += ", cancelamentos enviados " + f.cancellationsDelta;
    text += "; logst " + f.logstDelta;
    text += "; próxima consulta " +
            (f.nextCheck.empty() ? std::string("no próximo minuto") : f.nextCheck);
    // The credentials clause appears only when at least one request was refused, and the number of
    // them is phrased by Count.
    if (f.credentialsRefused > 0) {
        text += "; a Scanntech recusou usuario e senha (401/403) em " +
                Count(f.credentialsRefused, "requisição", "requisições") +
                ": confira usuario e senha em config_scanntech";
    }
    return text;
}

std::string RequestFigures(std::int64_t total, std::int64_t noAnswer, std::int64_t failed) {
    // Begins and ends with "; " so it fits between two other pieces of a line. noAnswer and failed
    // are reported apart from total.
    return "; requisições " + std::to_string(total) + ", sem resposta " + std::to_string(noAnswer) +
           ", com status 400 ou mais " + std::to_string(failed) + "; ";
}

std::string Connected(const std::string& razaoSocial, const std::string& cnpj) {
    return "Conectado: " + razaoSocial + " " + cnpj;
}

std::string StatusDegraded(const std::string& reason) {
    return "com problemas: " + reason;
}

std::string StatusPendingSales(std::int64_t sales, std::int64_t cancellations) {
    // Cancellations are phrased as a share of the sales, with their own singular form. 0 reads "0
    // delas cancelamentos".
    return Count(sales, "venda", "vendas") + ", " +
           (cancellations == 1 ? std::string("1 delas cancelamento")
                               : std::to_string(cancellations) + " delas cancelamentos");
}

std::string StatusOldestPending(const std::string& date) {
    return "; a mais antiga de " + date;
}

std::string StatusOfExchange(std::int64_t status) {
    // Status 0 stands for an exchange with no answer and is shown as kNoAnswerStatus rather than
    // as a number.
    return status == 0 ? std::string(kNoAnswerStatus) : "status " + std::to_string(status);
}

std::string DegradedAnsweredWith(std::int64_t status) {
    return "a troca mais recente foi respondida com status " + std::to_string(status);
}

std::string StatusNoDatabase(const std::string& file, const std::string& reason) {
    // reason goes on its own line after the colon.
    return "Não foi possível conectar ao banco de dados da loja com " + file + ":\n" + reason;
}

std::string StatusDatabaseFailed(const std::string& raw) {
    return WithRawDetail("O banco de dados da loja falhou enquanto a situação era lida.", raw);
}

std::string StatusUnreadable(const std::string& raw) {
    return WithRawDetail("Não foi possível entender a situação da loja.", raw);
}

std::string ErrorLogUnreadable(const std::string& file, const std::string& why) {
    return WithRawDetail("O log de erros " + file + " não pode ser lido.", why);
}

std::string ServiceRegistered(const std::string& name, const std::string& command) {
    // command is shown exactly as given. The sentence itself states the automatic start and the
    // restart one minute after a failure.
    return "Serviço " + name + " registrado (início automático, reiniciado um minuto após uma " +
           "falha): " + command;
}

std::string ServiceRemoved(const std::string& name) {
    return "Serviço " + name + " removido.";
}

std::string ServiceCommandTakesDir(const std::string& command) {
    return command + " aceita somente --dir PASTA";
}

std::string ServiceStopped(const std::string& what) {
    return "scanntech-monitord parou: " + what;
}

// Assembles the help text from fixed blocks. withDesktop adds --headless and relabels the first
// row of exit codes, and windowsService adds the service commands. The default-folder line for
// --dir is chosen at compile time by _WIN32, inside a single chain of adjacent string literals.
std::string UsageText(std::string_view program, bool withDesktop, bool windowsService) {
    const std::string name(program);
    std::string text = "Uso: " + name + (withDesktop ? " [--headless]" : "") +
                       " [--once] [--dir PASTA]\n"
                       "Mantém o banco de dados Tarvelo da loja em dia com a Scanntech.\n\n";
    if (withDesktop) {
        text +=
            "  --headless   funciona como serviço, sem janelas; os alertas vão para a saída\n"
            "               de erros\n";
    }
    text +=
        "  --once       conecta, faz uma consulta da agenda na hora, sem janelas, e sai\n"
        "  --status     mostra a situação da loja e sai\n"
        "  --json       com --status, mostra a situação como um objeto JSON\n"
        "  --dir PASTA  pasta de arquivo.ini, do log de erros e da pasta LOG\n"
#ifdef _WIN32
        "               (padrão: a pasta indicada pelo instalador, senão a do próprio\n"
        "               programa)\n"
#else
        "               (padrão: a pasta do próprio programa)\n"
#endif
        "  --help       mostra este texto\n"
        "  --version    mostra a versão\n";
    if (windowsService) {
        text +=
            "\nComo serviço do Windows (num prompt de comando aberto como administrador):\n"
            "  --install-service [--dir PASTA]  registra o serviço para iniciar com o Windows\n"
            "  --uninstall-service              para o serviço e o remove\n";
    }
    // Without a desktop, the run with no option is the monitoring run, so the first row of exit
    // codes is labelled that way.
    text +=
        "\nCódigos de saída:\n"
        "  " +
        (withDesktop ? std::string("com janelas e --headless")
                     : std::string("monitorando (sem opção)")) +
        ": 0 parado a pedido; 1 o banco de dados não\n"
        "               conectou (tente de novo mais tarde); 78 arquivo.ini falta, não pode\n"
        "               ser lido ou tem um valor errado\n"
        "  --once:      0 a consulta foi feita, qualquer que tenha sido a resposta da\n"
        "               Scanntech (--status diz como foi); 1 o banco de dados não conectou,\n"
        "               a agenda não pôde ser lida ou outro monitor cuida da loja; 78 como\n"
        "               acima\n"
        "  --status:    0 em dia; 1 sem banco de dados; 2 com problemas (a Scanntech falha,\n"
        "               houve erros depois do último sucesso ou o log de erros não pode ser\n"
        "               lido); 3 nenhuma troca com a Scanntech ainda; 78 arquivo.ini falta,\n"
        "               não pode ser lido ou tem um valor errado\n"
        "  --help e --version: 0; opção desconhecida: 2; pasta inexistente: 2 (com\n"
        "               --status: 78)\n";
    return text;
}

std::string UnknownOption(const std::string& option) {
    return "opção desconhecida '" + option + "'";
}

std::string NoSuchFolder(const std::string& folder) {
    return "--dir " + folder +
           ": a pasta não existe (ela guarda arquivo.ini e recebe o log de erros)";
}

}  // namespace monitor::messages
