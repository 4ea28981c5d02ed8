// The Scanntech data module (TDMScanntech): its queries, REST objects, requests and log row.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "db/connection.h"
#include "db/query.h"
#include "http/rest_client.h"

namespace monitor::scanntech {

/** Whether a preparation rereads the settings row first, or takes the row as the caller has
 *  just reread it within the same operation, with no request prepared since. */
enum class SettingsRow { Reread, JustReread };

/** The service answered 401 or 403: it refuses usuario and senha of config_scanntech. */
class CredentialsRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** The Scanntech data module: the named queries that run on the framework connection
 *  `DBPostgres`, and the one REST client, request and response that every call to the service
 *  shares. One exchange is: a Prepara... routine, Execute, reading the response, GravaLog; the
 *  next preparation resets everything of the previous one. Not copyable: the queries and the
 *  request refer to members of this object. */
class TDMScanntech {
  public:
    TDMScanntech(db::Connection& DBPostgres, const Clock& clock);
    TDMScanntech(const TDMScanntech&) = delete;
    TDMScanntech& operator=(const TDMScanntech&) = delete;

    // Queries (SQL, parameters and columns: scanntech_queries.h).
    db::Query QConfig_Scanntech;
    db::Query TabLog;
    db::Query QDadosVenda;
    db::Query QMarcaVendaScanntech;
    db::Query QMarcaVendaNaoEnviada;
    db::Query QVendas;
    db::Query QPagamento;
    db::Query QProdutos;
    db::Query TabPromocao;
    db::Query QVendasReenviar;
    db::Query QFechamentoReenviar;

    // The shared REST objects.
    http::RestClient RESTClient1;
    http::RestResponse RESTResponse1;
    http::RestRequest RESTRequest1;

    /** Closes and reopens QConfig_Scanntech: the settings as the database holds them now. */
    void RecarregaConfiguracao();
    /** Resets client, request and response; 5000 ms time-outs; base URL = urlbase as stored. */
    void PreparaCliente();
    /** The template with "{idEmpresa}" and "{idLocal}" from the settings row, then "{estado}"
     *  and "{idCaja}" from the arguments (placeholders in any letter case). */
    std::string MontaRecurso(const std::string& templ, const std::string& estado,
                             const std::string& idCaja) const;
    /** "Basic " and the Base64 of usuario ":" senha in Windows-1252. */
    std::string MontaAutorizacao() const;

    /** The sale movement upload: POST of `body` to urlvendas with "{idCaja}" = numerocaixa. */
    void PreparaEnvioVenda(const std::string& numerocaixa, const std::string& body,
                           SettingsRow settings = SettingsRow::Reread);
    /** The promotions query: GET urlpromocao with "{estado}" = estado. */
    void PreparaConsultaPromocoes(const std::string& estado);
    /** GET urlreenviomovimento. */
    void PreparaReenvioMovimento();
    /** GET urlreenviofechamento. */
    void PreparaReenvioFechamento();

    /** Executes the prepared request (RESTRequest1.Execute: outcomes and errors there), then
     *  tells the request listener its status, whether it was answered or not. */
    void Execute();
    /** Hears the status of every request this module executes, as soon as it is known (0: no
     *  answer came), before anything else is done with the answer: every request to the
     *  service goes through Execute. What the listener raises is not the request's concern. */
    void SetRequestListener(std::function<void(int status)> listener) {
        listener_ = std::move(listener);
    }

    /** Why the request just executed got no answer, or why its redirect was not followed;
     *  nullopt after an answer. */
    const std::optional<http::RequestFailure>& LastFailure() const noexcept {
        return RESTRequest1.Failure();
    }

    /** Writes the logst row of the exchange just executed; `codvenda` <= 0 is stored as null.
     *  `baseurl` leaves out any user information of urlbase; `resposta` holds, besides a refused
     *  answer, the reason of an exchange that got none or whose redirect was not followed.
     *  Database errors are raised. */
    void GravaLog(std::string_view tipo, int codvenda);
    /** GravaLog without the storing: the row is left held in TabLog, for a caller that applies
     *  it together with a statement of its own. */
    void BuildLogRow(std::string_view tipo, int codvenda);

    /** Throws CredentialsRefused when the last answer was 401 or 403: the same credentials go
     *  with every request, so the step cannot succeed until someone mends them. */
    void ThrowIfCredentialsRefused() const;

    /** A setting of the current settings row as text ("" when there is no row). */
    std::string Setting(std::string_view column) const;

  private:
    std::string LoggedAnswer() const;
    void Prepare(http::TRESTRequestMethod method, std::string_view templateColumn,
                 const std::string& estado, const std::string& idCaja, const std::string* body,
                 SettingsRow settings = SettingsRow::Reread);

    const Clock& clock_;
    std::function<void(int)> listener_;
};

}  // namespace monitor::scanntech
