#include "promotions/resend_requests.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "upload/closing_step.h"
#include "upload/sale_upload.h"

namespace monitor::promotions {
namespace {

using Prepare = void (scanntech::TDMScanntech::*)();
using Handler = std::function<void(const TReenvio&)>;

// One list of requests: fetch, log, read, obey each request in list order.
void HandleResendList(scanntech::ScanntechModule& module, Prepare prepare, const std::string& tipo,
                      const Handler& handle) {
    try {
        module.CriaDMScanntech();
        scanntech::TDMScanntech& dm = module.DM();
        (dm.*prepare)();
        dm.Execute();
        // Otherwise the status is not examined: an error answer that is an object lists no
        // request. Refused credentials fail the step as a server error does.
        std::string text;
        if (const json::JsonValue* answer = dm.RESTResponse1.JSONValue()) {
            text = json::WriteIndented(*answer);
        }
        dm.GravaLog(tipo, 0);
        dm.ThrowIfCredentialsRefused();
        if (text.empty()) return;

        TListaReenvio lista;
        lista.SetAsJson(text);
        for (const auto& reenvio : lista.Items()) {
            // A null element of the list asks for nothing.
            if (reenvio) handle(*reenvio);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

// Opens a resend selection for the request's day and register and returns the keys in `column`.
// The keys are taken before anything is handled, so the handling cannot disturb the selection.
std::vector<int> SelectKeys(db::Query& query, const TReenvio& reenvio, const char* column) {
    query.Close();
    // The day as read (shifted to UTC when the text carried an offset); the SQL compares days.
    query.SetParam("data", db::Value::Timestamp(reenvio.Fecha));
    query.SetParam("numero", db::Value::Integer(reenvio.CodigoCaja > 0 ? reenvio.CodigoCaja : 0));
    query.Open();
    std::vector<int> keys;
    keys.reserve(static_cast<std::size_t>(query.RecordCount()));
    for (query.First(); !query.Eof(); query.Next()) {
        keys.push_back(static_cast<int>(query.Field(column).AsInteger()));
    }
    return keys;
}

}  // namespace

void ProcessaReenvios(scanntech::ScanntechModule& module, upload::UploadPass& pass) {
    std::size_t salesLeft = 0;
    HandleResendList(
        module, &scanntech::TDMScanntech::PreparaReenvioMovimento, "GetReenvioMovimento",
        [&](const TReenvio& reenvio) { salesLeft += ReenviaVendas(module, reenvio, pass); });
    // The closings' list would only wait out the time-outs of a service that stopped answering;
    // the check stays due, and asks for both lists again.
    if (pass.Silenced()) {
        throw std::runtime_error(upload::UploadPass::SilenceText(
            "resend", salesLeft, "requested sales and the daily closings' requests"));
    }
    if (pass.Ends()) return;
    HandleResendList(module, &scanntech::TDMScanntech::PreparaReenvioFechamento,
                     "GetReenvioFechamento",
                     [&](const TReenvio& reenvio) { ReenviaFechamentos(module, reenvio, pass); });
}

std::size_t ReenviaVendas(scanntech::ScanntechModule& module, const TReenvio& reenvio,
                          upload::UploadPass& pass) {
    try {
        const std::vector<int> sales = SelectKeys(module.DM().QVendasReenviar, reenvio, "codvenda");
        for (std::size_t i = 0; i < sales.size(); ++i) {
            if (pass.Ends()) return sales.size() - i;
            upload::MarcaVendaNaoEnviada(module, sales[i]);
            upload::ProcessaVenda(module, sales[i]);
        }
        return 0;
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

void ReenviaFechamentos(scanntech::ScanntechModule& module, const TReenvio& reenvio,
                        upload::UploadPass& pass) {
    try {
        for (int codmovimento :
             SelectKeys(module.DM().QFechamentoReenviar, reenvio, "codmovimento")) {
            if (pass.Ends()) return;
            upload::ProcessaMovimento(module, codmovimento);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace monitor::promotions
