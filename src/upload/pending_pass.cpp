#include "upload/pending_pass.h"

#include <string>

#include "store/sale_statuses.h"

namespace monitor::upload {
namespace {

const db::QueryDef kQOldestPendingSale{"QOldestPendingSale",
                                       db::SqlText(R"(select min(dataemisao) as dataemisao
   from venda where codvenda = any(string_to_array(:sales, ',')::integer[]))"),
                                       {},
                                       {}};

}  // namespace

PendingSales::PendingSales(db::Query& vendas) : vendas_(vendas) {
    vendas_.Close();
    vendas_.Open();
}

bool PendingSales::Next() {
    if (started_ && !vendas_.Eof()) vendas_.Next();
    started_ = true;
    for (; !vendas_.Eof(); vendas_.Next()) {
        if (met_.insert(vendas_.Field("codvenda").AsInteger()).second) return true;
    }
    return false;
}

std::int32_t PendingSales::Codvenda() const {
    return static_cast<std::int32_t>(vendas_.Field("codvenda").AsInteger());
}

std::size_t PendingSales::CountRest() {
    std::size_t rest = 0;
    while (Next()) ++rest;
    return rest;
}

std::size_t SendEachPendingSale(db::Query& vendas, const std::function<void(std::int32_t)>& send,
                                const std::function<bool()>& stop) {
    PendingSales sales(vendas);
    while (sales.Next()) {
        if (stop && stop()) return 1 + sales.CountRest();
        send(sales.Codvenda());
    }
    return 0;
}

PendingCounts CountPending(TDM1& dm) {
    db::Query& vendas = dm.QVendasReenviar;
    PendingCounts counts;
    std::string sales;
    for (PendingSales pending(vendas); pending.Next();) {
        ++counts.sales;
        if (IsCancelledSaleStatus(vendas.Field("status").AsString())) ++counts.cancellations;
        if (!sales.empty()) sales += ',';
        sales += std::to_string(pending.Codvenda());
    }
    vendas.Close();
    if (counts.sales == 0) return counts;

    db::Query oldest(dm.ZConnection1, kQOldestPendingSale);
    oldest.SetParam("sales", db::Value::Text(sales));
    oldest.Open();
    if (!oldest.Field("dataemisao").IsNull())
        counts.oldest = oldest.Field("dataemisao").AsDateTime();
    return counts;
}

}  // namespace monitor::upload
