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

        TListaReenvio requests;
        requests.SetAsJson(text);
        for (const auto& request : requests.Items()) {
            // A null element of the list asks for nothing.
            if (request) handle(*request);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

// Opens a resend selection for the request's day and register and returns the keys in `column`.
// The keys are taken before anything is handled, so the handling cannot disturb the selection.
std::vector<int> SelectKeys(db::Query& query, const TReenvio& request, const char* column) {
    query.Close();
    // The day as read (shifted to UTC when the text carried an offset); the SQL compares days.
    query.SetParam("data", db::Value::Timestamp(request.Fecha));
    query.SetParam("numero", db::Value::Integer(request.CodigoCaja > 0 ? request.CodigoCaja : 0));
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
        [&](const TReenvio& request) { salesLeft += ReenviaVendas(module, request, pass); });
    // The closings' list would only wait out the time-outs of a service that stopped answering;
    // the check stays due, and asks for both lists again.
    if (pass.Silenced()) {
        throw std::runtime_error(upload::UploadPass::SilenceText(
            "resend", salesLeft, "requested sales and the daily closings' requests",
            pass.LastFailure()));
    }
    if (pass.Ends()) return;
    HandleResendList(module, &scanntech::TDMScanntech::PreparaReenvioFechamento,
                     "GetReenvioFechamento",
                     [&](const TReenvio& request) { ReenviaFechamentos(module, request, pass); });
}

std::size_t ReenviaVendas(scanntech::ScanntechModule& module, const TReenvio& request,
                          upload::UploadPass& pass) {
    try {
        const std::vector<int> sales = SelectKeys(module.DM().QVendasReenviar, request, "codvenda");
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

void ReenviaFechamentos(scanntech::ScanntechModule& module, const TReenvio& request,
                        upload::UploadPass& pass) {
    try {
        for (int codmovimento :
             SelectKeys(module.DM().QFechamentoReenviar, request, "codmovimento")) {
            if (pass.Ends()) return;
            upload::ProcessaMovimento(module, codmovimento);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace monitor::promotions
