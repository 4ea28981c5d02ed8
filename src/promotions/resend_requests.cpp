#include "promotions/resend_requests.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/messages_pt.h"
#include "json/json_writer.h"
#include "promotions/service_answer.h"
#include "store/exchange_types.h"
#include "upload/closing_step.h"
#include "upload/sale_upload.h"

namespace monitor::promotions {
namespace {

using Prepare = void (scanntech::TDMScanntech::*)();
using Handler = std::function<void(const TReenvio&)>;

std::string DayText(TDateTime day) {
    const DateTimeParts p = DecodeDateTime(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month, p.day);
    return text;
}

// One list of requests: fetch, log, read, obey each request in list order. A request that fails
// on its own (its selection cannot be made, say) is skipped and named, and the others go on.
void HandleResendList(scanntech::ScanntechModule& module, Prepare prepare, std::string_view tipo,
                      std::string_view request, bool movements, upload::UploadPass& pass,
                      const Handler& handle) {
    try {
        module.CriaDMScanntech();
        scanntech::TDMScanntech& dm = module.DM();
        (dm.*prepare)();
        ExecuteNamed(dm, std::string(request));
        dm.GravaLog(tipo, 0);
        // Refused credentials, another status or an answer that cannot be read fail the step,
        // as a server error does; an empty answer lists nothing.
        dm.ThrowIfCredentialsRefused();
        TListaReenvio requests;
        if (!ReadAnswer(dm, std::string(request), AnswerShape::ResendList, requests)) return;
        for (const auto& item : requests.Items()) {
            // A null element of the list asks for nothing.
            if (!item) continue;
            const std::string name =
                messages::ResendRequestName(movements, DayText(item->Fecha), item->CodigoCaja);
            pass.TryRequest(name, [&] { handle(*item); });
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
        module, &scanntech::TDMScanntech::PreparaReenvioMovimento, exchange_type::kMovementResends,
        messages::kMovementResendsRequest, true, pass,
        [&](const TReenvio& request) { salesLeft += ReenviaVendas(module, request, pass); });
    // The closings' list would only wait out the time-outs of a service that stopped answering;
    // the check stays due, and asks for both lists again.
    if (pass.Silenced()) {
        throw std::runtime_error(upload::UploadPass::SilenceText(
            messages::kResendPass, salesLeft, messages::kResendLeft, pass.LastFailure()));
    }
    if (pass.Ends()) return;
    HandleResendList(module, &scanntech::TDMScanntech::PreparaReenvioFechamento,
                     exchange_type::kClosingResends, messages::kClosingResendsRequest, false, pass,
                     [&](const TReenvio& request) { ReenviaFechamentos(module, request, pass); });
}

std::size_t ReenviaVendas(scanntech::ScanntechModule& module, const TReenvio& request,
                          upload::UploadPass& pass) {
    // Failures keep their kind, so that the pass tells a sale's own from a lost database.
    const std::vector<int> sales = SelectKeys(module.DM().QVendasReenviar, request, "codvenda");
    for (std::size_t i = 0; i < sales.size(); ++i) {
        if (pass.Ends()) return sales.size() - i;
        pass.TrySale(sales[i], [&] {
            upload::MarcaVendaNaoEnviada(module, sales[i]);
            upload::ProcessaVenda(module, sales[i]);
        });
    }
    return 0;
}

void ReenviaFechamentos(scanntech::ScanntechModule& module, const TReenvio& request,
                        upload::UploadPass& pass) {
    for (int codmovimento : SelectKeys(module.DM().QFechamentoReenviar, request, "codmovimento")) {
        if (pass.Ends()) return;
        upload::ProcessaMovimento(module, codmovimento);
    }
}

}  // namespace monitor::promotions
