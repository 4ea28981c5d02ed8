/*
 * Walks the pending-sales selection one distinct sale at a time, sends each sale through a
 * callback or an UploadPass, and counts what waits or fails. PendingSales reopens the query and
 * skips rows of sales it has already met, keeping their keys in a set. SendEachPendingSale drives
 * it and, once stop answers true, counts the remaining sales without sending them. The counting
 * functions join sale keys into comma-separated text, and the SQL splits that text back into
 * arrays, so one query covers any number of sales.
 */
#include "upload/pending_pass.h"

#include <cstdio>
#include <string>

#include "store/sale_statuses.h"

namespace monitor::upload {
namespace {

// min over the listed keys yields one row, with a null date when none of them is still in venda.
const db::QueryDef kQOldestPendingSale{"QOldestPendingSale",
                                       db::SqlText(R"(select min(dataemisao) as dataemisao
   from venda where codvenda = any(string_to_array(:sales, ',')::integer[]))"),
                                       {},
                                       {}};

// A sale listed more than once keeps its latest skip through max. It counts as failing unless an
// exchange was logged at or after the next whole second: a skip at 10:00:00 is cleared by a log
// row at 10:00:01, but not by one at 10:00:00.5.
const db::QueryDef kQFailingSales{
    "QFailingSales",
    db::SqlText(R"(select count(*) as vendas, min(v.dataemisao) as dataemisao
   from (select codvenda, max(registrado) as registrado
           from unnest(string_to_array(:sales, ',')::integer[],
                       string_to_array(:times, ',')::timestamp[]) as s(codvenda, registrado)
          group by codvenda) s
   join venda v on v.codvenda = s.codvenda
  where not exists (select 1 from logst l
                     where l.codvenda = s.codvenda
                       and l.datahorasolicitacao >= s.registrado + interval '1 second'))"),
    {},
    {}};

// Fixed-width text with whole seconds and no fraction, which the timestamp cast in kQFailingSales
// reads; 19 characters fit the buffer.
std::string TimestampText(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
    return text;
}

// Counting goes through PendingSales, so a sale with three payment rows counts once, and its
// cancelled status is read on its first row.
PendingCounts CountPendingOf(TDM1& dm, db::Query& vendas) {
    PendingCounts counts;
    std::string sales;
    for (PendingSales pending(vendas); pending.Next();) {
        ++counts.sales;
        if (IsCancelledSaleStatus(vendas.Field("status").AsString())) ++counts.cancellations;
        if (!sales.empty()) sales += ',';
        sales += std::to_string(pending.Codvenda());
    }
    vendas.Close();
    // With no sale pending, the date query is skipped and oldest stays empty.
    if (counts.sales == 0) return counts;

    db::Query oldest(dm.ZConnection1, kQOldestPendingSale);
    oldest.SetParam("sales", db::Value::Text(sales));
    oldest.Open();
    if (!oldest.Field("dataemisao").IsNull())
        counts.oldest = oldest.Field("dataemisao").AsDateTime();
    return counts;
}

}  // namespace

// Closing and opening reruns the query, so the walk sees the sales pending now and not an earlier
// result.
PendingSales::PendingSales(db::Query& vendas) : vendas_(vendas) {
    vendas_.Close();
    vendas_.Open();
}

bool PendingSales::Next() {
    // The first call stays on the first row; each later call steps past the current row, but never
    // past the end.
    if (started_ && !vendas_.Eof()) vendas_.Next();
    started_ = true;
    for (; !vendas_.Eof(); vendas_.Next()) {
        // insert reports false for a key already met, so rows 5, 5, 7 yield sale 5 and then sale
        // 7.
        if (met_.insert(vendas_.Field("codvenda").AsInteger()).second) return true;
    }
    return false;
}

std::int32_t PendingSales::Codvenda() const {
    return static_cast<std::int32_t>(vendas_.Field("codvenda").AsInteger());
}

// Reads the query to its end, after which Next always returns false.
std::size_t PendingSales::CountRest() {
    std::size_t rest = 0;
    while (Next()) ++rest;
    return rest;
}

// Comes from a std::set, so keys are in ascending order, not the selection's order.
std::vector<std::int32_t> PendingSales::Met() const {
    return {met_.begin(), met_.end()};
}

std::size_t SendEachPendingSale(db::Query& vendas, const std::function<void(std::int32_t)>& send,
                                const std::function<bool()>& stop,
                                std::vector<std::int32_t>* listed) {
    PendingSales sales(vendas);
    std::size_t left = 0;
    while (sales.Next()) {
        if (stop && stop()) {
            // The 1 counts the current sale, which stop held back before it was sent.
            left = 1 + sales.CountRest();
            break;
        }
        send(sales.Codvenda());
    }
    // Not reached when send throws, so `listed` is only filled by a pass that ended without a
    // failure.
    if (listed != nullptr) *listed = sales.Met();
    return left;
}

std::size_t SendEachPendingSale(db::Query& vendas, UploadPass& pass,
                                const std::function<void(std::int32_t)>& send,
                                std::vector<std::int32_t>* listed) {
    // Each send runs inside TrySale, and the pass decides before each sale whether the walk stops.
    return SendEachPendingSale(
        vendas, [&](std::int32_t codvenda) { pass.TrySale(codvenda, [&] { send(codvenda); }); },
        [&] { return pass.Ends(); }, listed);
}

PendingCounts CountPending(TDM1& dm) {
    return CountPendingOf(dm, dm.QVendasReenviar);
}

PendingCounts CountPending(TDM1& dm, const std::vector<std::int32_t>& sales) {
    // An empty list returns zero counts without a query.
    if (sales.empty()) return {};
    std::string keys;
    for (const std::int32_t codvenda : sales) {
        if (!keys.empty()) keys += ',';
        keys += std::to_string(codvenda);
    }
    db::Query among(dm.ZConnection1, PendingSalesAmongDef());
    among.SetParam("sales", db::Value::Text(keys));
    return CountPendingOf(dm, among);
}

}  // namespace monitor::upload

namespace monitor::upload {

FailingSales CountFailing(TDM1& dm, const std::vector<SkippedSale>& skipped) {
    FailingSales failing;
    // An empty list returns zero failing sales without touching the database.
    if (skipped.empty()) return failing;
    std::string sales;
    std::string times;
    for (const SkippedSale& s : skipped) {
        if (!sales.empty()) {
            sales += ',';
            times += ',';
        }
        sales += std::to_string(s.codvenda);
        // Whole seconds, as the error log keeps them.
        times += TimestampText(s.loggedAt);
    }
    db::Query query(dm.ZConnection1, kQFailingSales);
    query.SetParam("sales", db::Value::Text(sales));
    query.SetParam("times", db::Value::Text(times));
    query.Open();
    // count(*) always yields one row, so the count is 0 and the date null when no sale is failing.
    failing.sales = query.Field("vendas").AsInteger();
    if (!query.Field("dataemisao").IsNull())
        failing.oldest = query.Field("dataemisao").AsDateTime();
    return failing;
}

}  // namespace monitor::upload
