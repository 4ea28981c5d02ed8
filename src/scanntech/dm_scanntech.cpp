/*
 * Builds and runs each exchange with the Scanntech service on one shared REST client, request and
 * response, then writes that exchange's log row. Every Prepara... routine goes through Prepare,
 * which does several things in order: it rereads the settings row when asked to or when the row is
 * closed, and it refuses a missing row or an empty or unusable urlbase. Only after those checks
 * does it reset the REST objects and set the resource, method, Authorization, an optional JSON
 * body and the two version headers. Execute runs the request and tells the listener its status
 * even when it throws. ThrowIfCredentialsRefused, LoggedAnswer and BuildLogRow then read the same
 * response.
 */
#include "scanntech/dm_scanntech.h"

#include <stdexcept>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "http/base64.h"
#include "http/url.h"
#include "json/json_writer.h"
#include "scanntech/resource_template.h"
#include "scanntech/scanntech_queries.h"
#include "store/stored_text.h"

namespace monitor::scanntech {
namespace {

// Applied to both the client and the request, for connecting and for reading alike.
constexpr int kTimeoutMs = 5000;
// Sent twice, as pdv-version and as backEnd-version.
constexpr const char* kVersion = "14";
constexpr const char* kJson = "application/json";

// Marked doNotEncode so the value goes as given, for example "Basic " followed by Base64 text.
http::TRESTRequestParameter Header(std::string name, std::string value) {
    http::TRESTRequestParameter p;
    p.kind = http::TRESTRequestParameterKind::pkHTTPHEADER;
    p.name = std::move(name);
    p.value = std::move(value);
    p.doNotEncode = true;
    return p;
}

}  // namespace

// Each query takes its SQL from the shared definitions of ScanntechQueries() on the same
// connection. RESTRequest1 is bound to RESTClient1 and RESTResponse1, which the header declares
// before it, so both exist when it is built.
TDMScanntech::TDMScanntech(db::Connection& DBPostgres, const Clock& clock)
    : QConfig_Scanntech(DBPostgres, ScanntechQueries().QConfig_Scanntech),
      TabLog(DBPostgres, ScanntechQueries().TabLog),
      QDadosVenda(DBPostgres, ScanntechQueries().QDadosVenda),
      QMarcaVendaScanntech(DBPostgres, ScanntechQueries().QMarcaVendaScanntech),
      QMarcaVendaNaoEnviada(DBPostgres, ScanntechQueries().QMarcaVendaNaoEnviada),
      QVendas(DBPostgres, ScanntechQueries().QVendas),
      QPagamento(DBPostgres, ScanntechQueries().QPagamento),
      QProdutos(DBPostgres, ScanntechQueries().QProdutos),
      TabPromocao(DBPostgres, ScanntechQueries().TabPromocao),
      QVendasReenviar(DBPostgres, ScanntechQueries().QVendasReenviar),
      QFechamentoReenviar(DBPostgres, ScanntechQueries().QFechamentoReenviar),
      RESTRequest1(RESTClient1, RESTResponse1),
      clock_(clock) {}

// Closing first makes Open run the query again even when it is already active.
void TDMScanntech::RecarregaConfiguracao() {
    QConfig_Scanntech.Close();
    QConfig_Scanntech.Open();
}

std::string TDMScanntech::Setting(std::string_view column) const {
    return QConfig_Scanntech.Field(column).AsString();
}

// Resetting all three objects first drops what the previous exchange set, such as the JSON content
// type of a POST. The time-outs and the base URL are then set on top of the defaults.
void TDMScanntech::PreparaCliente() {
    RESTRequest1.ResetToDefaults();
    RESTClient1.ResetToDefaults();
    RESTResponse1.ResetToDefaults();
    RESTClient1.SetConnectTimeout(kTimeoutMs);
    RESTClient1.SetReadTimeout(kTimeoutMs);
    RESTRequest1.SetConnectTimeout(kTimeoutMs);
    RESTRequest1.SetReadTimeout(kTimeoutMs);
    RESTClient1.SetBaseURL(Setting("urlbase"));
}

// Example: "minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/movimientos" with idempresa
// 12, idlocal 3 and idCaja "7" gives "minoristas/12/locales/3/cajas/7/movimientos".
std::string TDMScanntech::MontaRecurso(const std::string& templ, const std::string& estado,
                                       const std::string& idCaja) const {
    return FillResourceTemplate(templ, {Setting("idempresa"), Setting("idlocal"), estado, idCaja});
}

// Example: usuario "a" and senha "b" give "a:b", whose Base64 is "YTpi", so the header is "Basic
// YTpi".
std::string TDMScanntech::MontaAutorizacao() const {
    return "Basic " + http::Base64Encode(Utf8ToCp1252(Setting("usuario") + ":" + Setting("senha")));
}

void TDMScanntech::Prepare(http::TRESTRequestMethod method, std::string_view templateColumn,
                           const std::string& estado, const std::string& idCaja,
                           const std::string* body, SettingsRow settings) {
    // With JustReread the row is reread only when the query is closed.
    if (settings == SettingsRow::Reread || !QConfig_Scanntech.Active()) RecarregaConfiguracao();
    // Said here in the store's words, instead of the HTTP client's "bad/illegal URL".
    if (QConfig_Scanntech.IsEmpty()) {
        throw std::runtime_error(messages::kNoServiceRowShort);
    }
    const std::string urlbase = Setting("urlbase");
    if (urlbase.empty()) {
        throw std::runtime_error(messages::kUrlbaseEmpty);
    }
    // Refused before anything is sent: the resources are appended to it, so a query or a
    // fragment there would swallow them, and a blank would be sent as part of the address.
    if (const std::string problem = http::BaseUrlProblem(urlbase); !problem.empty()) {
        throw std::runtime_error("urlbase of config_scanntech (\"" +
                                 http::WithoutUserInfo(urlbase) + "\") " + problem +
                                 ": it must be the service's address alone, such as "
                                 "https://host:8443 or https://host/path");
    }
    // The client is reset only after the settings have passed every check above.
    PreparaCliente();
    const bool post = method == http::TRESTRequestMethod::rmPOST;
    if (post) RESTClient1.SetContentType(kJson);
    RESTRequest1.SetResource(MontaRecurso(Setting(templateColumn), estado, idCaja));
    RESTRequest1.SetMethod(method);
    RESTRequest1.AddParameter(Header("Authorization", MontaAutorizacao()));
    // A GET never carries a body, and a POST carries one only when a body was given.
    if (post && body != nullptr) {
        http::TRESTRequestParameter p;
        p.kind = http::TRESTRequestParameterKind::pkREQUESTBODY;
        p.name = "body";
        p.value = *body;
        p.contentType = kJson;
        p.doNotEncode = true;
        RESTRequest1.AddParameter(std::move(p));
    }
    RESTRequest1.AddParameter(Header("pdv-version", kVersion));
    RESTRequest1.AddParameter(Header("backEnd-version", kVersion));
}

// Passes the caller's SettingsRow, so a caller that has just reread the row can skip a second
// reread; the other preparations always reread.
void TDMScanntech::PreparaEnvioVenda(const std::string& numerocaixa, const std::string& body,
                                     SettingsRow settings) {
    Prepare(http::TRESTRequestMethod::rmPOST, "urlvendas", "", numerocaixa, &body, settings);
}

void TDMScanntech::PreparaConsultaPromocoes(const std::string& estado) {
    Prepare(http::TRESTRequestMethod::rmGET, "urlpromocao", estado, "", nullptr);
}

void TDMScanntech::PreparaReenvioMovimento() {
    Prepare(http::TRESTRequestMethod::rmGET, "urlreenviomovimento", "", "", nullptr);
}

void TDMScanntech::PreparaReenvioFechamento() {
    Prepare(http::TRESTRequestMethod::rmGET, "urlreenviofechamento", "", "", nullptr);
}

// The listener hears the status in both outcomes: before the exception is rethrown, or after a
// normal return. Whatever the listener throws is swallowed inside tell, so it never replaces the
// request's own exception.
void TDMScanntech::Execute() {
    const auto tell = [this]() noexcept {
        if (!listener_) return;
        try {
            listener_(RESTResponse1.StatusCode());
        } catch (...) {
            // Whoever listens, the exchange goes on as it came out.
        }
    };
    try {
        RESTRequest1.Execute();
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

// The message carries the status line as received, such as "HTTP/1.1 401 Unauthorized".
void TDMScanntech::ThrowIfCredentialsRefused() const {
    const int status = RESTResponse1.StatusCode();
    if (status != 401 && status != 403) return;
    throw CredentialsRefused(messages::CredentialsRefused(RESTResponse1.ProtocolVersion() + " " +
                                                          std::to_string(status) + " " +
                                                          RESTResponse1.StatusText()));
}

// Uses the parsed JSON written indented when there is one, and the raw content otherwise. When
// there is a failure, the reason comes alone or above the body, separated by a blank line.
std::string TDMScanntech::LoggedAnswer() const {
    const json::JsonValue* answer = RESTResponse1.JSONValue();
    std::string text = answer != nullptr ? json::WriteIndented(*answer) : RESTResponse1.Content();
    // Without an answer the row says why; a redirect not followed says where it led, above the
    // body that came with it.
    const std::optional<http::RequestFailure>& failure = RESTRequest1.Failure();
    if (!failure) return text;
    return text.empty() ? failure->reason : failure->reason + "\r\n\r\n" + text;
}

void TDMScanntech::GravaLog(std::string_view tipo, int codvenda) {
    BuildLogRow(tipo, codvenda);
    TabLog.Apply();
}

// Gives TabLog a single new row whose fields are filled from the exchange held in the REST
// objects.
void TDMScanntech::BuildLogRow(std::string_view tipo, int codvenda) {
    // TabLog selects the rows whose id is 0, which never exist: once it has been opened, emptying
    // it in memory discards whatever an earlier failed call left, as reopening it would.
    if (TabLog.Active()) {
        TabLog.ClearRows();
    } else {
        TabLog.Open();
    }
    TabLog.Append();
    TabLog.SetField("tipo", db::StoredText(tipo));
    // The time stamp comes from the injected clock, not from the database.
    TabLog.SetField("datahorasolicitacao", db::Value::Timestamp(clock_.Now()));
    TabLog.SetField("tempogasto", db::Value::Integer(RESTRequest1.Performance().TotalMs()));
    // A user name and password written into urlbase stay out of the log.
    TabLog.SetField("baseurl", db::StoredText(http::WithoutUserInfo(RESTClient1.BaseURL())));
    TabLog.SetField("resource", db::StoredText(RESTRequest1.Resource()));
    const int status = RESTResponse1.StatusCode();
    // An answer with status 200 leaves resposta null.
    if (status != 200) TabLog.SetField("resposta", db::StoredText(LoggedAnswer()));
    TabLog.SetField("codigoresposta", db::Value::Integer(status));
    // When codvenda is zero or less, the field is left unset, so it is stored as null.
    if (codvenda > 0) TabLog.SetField("codvenda", db::Value::Integer(codvenda));
}

}  // namespace monitor::scanntech
