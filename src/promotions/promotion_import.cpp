#include "promotions/promotion_import.h"

#include <stdexcept>

#include "common/messages_pt.h"
#include "promotions/service_answer.h"
#include "store/exchange_types.h"
#include "store/stored_text.h"

namespace monitor::promotions {
namespace {

void ImportWithStatus(scanntech::ScanntechModule& module, const std::string& estado) {
    try {
        scanntech::TDMScanntech& dm = module.DM();
        const std::string request = messages::PromotionsRequest(estado);
        dm.PreparaConsultaPromocoes(estado);
        ExecuteNamed(dm, request);
        dm.GravaLog(exchange_type::kPromotions, 0);
        // Refused credentials, another status or an answer that cannot be read fail the check,
        // which then stays due; an empty answer lists nothing.
        dm.ThrowIfCredentialsRefused();
        // The whole page is read before the first promotion is stored.
        TPromocoes page;
        if (!ReadAnswer(dm, request, AnswerShape::PromotionsPage, page)) return;
        for (const auto& promotion : page.Results()) {
            // A null element of "results" carries nothing to store.
            if (promotion) GravaPromocao(module, *promotion, estado);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace

void ImportaPromocoes(scanntech::ScanntechModule& module) {
    module.CriaDMScanntech();
    ImportWithStatus(module, kStatusAccepted);
    ImportWithStatus(module, kStatusRejected);
}

void GravaPromocao(scanntech::ScanntechModule& module, const TResults& promotion,
                   const std::string& estado) {
    db::Query& tab = module.DM().TabPromocao;
    tab.Close();
    tab.SetParam("id", db::Value::Integer(promotion.Id));
    tab.Open();
    if (tab.IsEmpty()) {
        tab.Append();
    } else {
        tab.Edit();
    }
    // Dates were shifted to UTC when read; the columns take the day of that value.
    tab.SetField("id", db::Value::Integer(promotion.Id));
    tab.SetField("titulo", db::StoredText(promotion.Titulo, 255));
    tab.SetField("descricao", db::StoredText(promotion.Descripcion, 255));
    tab.SetField("tipo", db::StoredText(promotion.Tipo, 50));
    // A null "autor" leaves no author object: stored as an empty author.
    tab.SetField("autor", db::StoredText(promotion.Autor ? promotion.Autor->Descripcion : "", 100));
    tab.SetField("datainicio", db::Value::Date(DateOf(promotion.VigenciaDesde)));
    tab.SetField("datafim", db::Value::Date(DateOf(promotion.VigenciaHasta)));
    tab.SetField("jsonpromocao", db::StoredText(promotion.AsJson()));
    tab.SetField("quantidademaxima", db::Value::Integer(promotion.LimitePromocionesPorTicket));
    tab.SetField("status", db::StoredText(estado, 100));
    tab.Apply();
}

}  // namespace monitor::promotions
