/*
 * Counts the sales the next upload cycle would send, each sale once, then asks the store for the
 * oldest emission date among them.
 */
#include "store/pending_counts.h"

#include <set>
#include <string>

namespace monitor {
namespace {

// The ids arrive as one comma-joined text parameter, which the SQL splits and casts to integers;
// min over no matching rows gives null.
const db::QueryDef kQVendaMaisAntiga{"QVendaMaisAntiga",
                                     db::SqlText(R"(select min(dataemisao) as dataemisao from venda
   where codvenda = any(string_to_array(:codigos, ',')::integer[]))"),
                                     {},
                                     {}};

bool Cancelled(const std::string& status) {
    return status == "Cancelada" || status == "Inutilizada" || status == "Contingência Inut." ||
           status == "Cancelado";
}

}  // namespace

PendingCounts CountPending(TDM1& dm) {
    db::Query& vendas = dm.QVendasReenviar;
    vendas.Close();
    vendas.Open();
    // The sets count each codvenda once, since the selection repeats a sale per payment: sale 7
    // with two payments counts as one.
    std::set<std::int64_t> sales;
    std::set<std::int64_t> cancellations;
    for (; !vendas.Eof(); vendas.Next()) {
        const std::int64_t codvenda = vendas.Field("codvenda").AsInteger();
        sales.insert(codvenda);
        if (Cancelled(vendas.Field("status").AsString())) cancellations.insert(codvenda);
    }
    vendas.Close();

    PendingCounts counts;
    counts.sales = static_cast<std::int64_t>(sales.size());
    counts.cancellations = static_cast<std::int64_t>(cancellations.size());
    // With nothing pending, the second query is skipped and oldest stays empty.
    if (sales.empty()) return counts;
    std::string codigos;
    // std::set iterates in ascending order, so codigos reads like "3,7,12".
    for (const std::int64_t codvenda : sales) {
        if (!codigos.empty()) codigos += ',';
        codigos += std::to_string(codvenda);
    }
    db::Query oldest(dm.ZConnection1, kQVendaMaisAntiga);
    oldest.SetParam("codigos", db::Value::Text(codigos));
    oldest.Open();
    if (!oldest.Field("dataemisao").IsNull())
        counts.oldest = oldest.Field("dataemisao").AsDateTime();
    return counts;
}

}  // namespace monitor
