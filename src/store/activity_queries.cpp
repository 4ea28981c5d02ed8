#include "store/activity_queries.h"

#include <string>

#include "store/exchange_types.h"

namespace monitor {
namespace {

db::QueryDef Select(const char* name, const std::string& sql) {
    return db::QueryDef{name, db::SqlText(sql), {}, {}};
}

const std::string kSaleType = exchange_type::SqlLiteral(exchange_type::kSale);

// A cancelled sale is uploaded twice in one check, the sale and then its cancellation, each
// logged as a sale's movement: the second is the one that follows an accepted upload of the
// same sale a few minutes before at most. A resend request's upload comes days after the
// first. Only the rows that `range` keeps are classified, so the range must reach 10 minutes
// before the first row wanted.
std::string Classified(const std::string& range) {
    return R"(
      select id, datahorasolicitacao, coalesce(tipo, '') as tipo, codvenda,
             coalesce(codigoresposta, 0) as codigoresposta,
             coalesce(tempogasto, 0) as tempogasto,
             coalesce(tipo = )" +
           kSaleType + R"( and codvenda is not null
                      and lag(codigoresposta) over sale = 200
                      and datahorasolicitacao - lag(datahorasolicitacao) over sale
                          < interval '10 minutes', false) as cancellation
        from logst
       where )" +
           range + R"(
      window sale as (partition by tipo, codvenda order by id))";
}

// The newest rows from the end of the primary key, classified with the 10 minutes before the
// oldest of them on the time index (an "or" there would read the whole log); a row without a
// time is listed and never a cancellation.
const db::QueryDef kQLatestActivity = Select("QLatestActivity", R"(
    with latest as (select id, datahorasolicitacao, coalesce(tipo, '') as tipo, codvenda,
                           coalesce(codigoresposta, 0) as codigoresposta,
                           coalesce(tempogasto, 0) as tempogasto
                      from logst order by id desc limit :count::integer),
         classified as ()" + Classified(R"(datahorasolicitacao >=
                 (select min(datahorasolicitacao) from latest) - interval '10 minutes')") +
                                                                    R"()
    select l.*, coalesce(c.cancellation, false) as cancellation
      from latest l left join classified c on c.id = l.id
     order by l.id desc)");

const db::QueryDef kQSalesPerDay = Select("QSalesPerDay", R"(
    with classified as ()" + Classified(R"(datahorasolicitacao >=
                 :since::timestamp - interval '10 minutes')") +
                                                              R"()
    select datahorasolicitacao::date as day,
           count(distinct codvenda) filter (where tipo = )" + kSaleType +
                                                              R"( and not cancellation
                                              and codigoresposta = 200) as sales,
           count(*) filter (where cancellation and codigoresposta = 200) as cancellations,
           count(distinct codvenda) filter (where tipo = )" + kSaleType +
                                                              R"(
                                              and codigoresposta <> 200) as refused
      from classified where datahorasolicitacao >= :since::timestamp
     group by 1 order by 1)");

}  // namespace

ActivityQueries::ActivityQueries(db::Connection& connection)
    : QLatestActivity(connection, kQLatestActivity), QSalesPerDay(connection, kQSalesPerDay) {}

std::vector<ActivityRow> ActivityQueries::Latest(int limit) {
    QLatestActivity.Close();
    QLatestActivity.SetParam("count", db::Value::Integer(limit));
    QLatestActivity.Open();
    std::vector<ActivityRow> rows;
    for (; !QLatestActivity.Eof(); QLatestActivity.Next()) {
        const db::Query& q = QLatestActivity;
        ActivityRow row;
        row.time = q.Field("datahorasolicitacao").AsDateTime();
        row.type = q.Field("tipo").AsString();
        row.cancellation = q.Field("cancellation").AsBoolean();
        if (!q.Field("codvenda").IsNull()) row.codvenda = q.Field("codvenda").AsInteger();
        row.status = q.Field("codigoresposta").AsInteger();
        row.durationMs = q.Field("tempogasto").AsInteger();
        rows.push_back(row);
    }
    return rows;
}

std::vector<DaySales> ActivityQueries::SalesPerDay(TDateTime firstDay) {
    QSalesPerDay.Close();
    QSalesPerDay.SetParam("since", db::Value::Timestamp(DateOf(firstDay)));
    QSalesPerDay.Open();
    std::vector<DaySales> days;
    for (; !QSalesPerDay.Eof(); QSalesPerDay.Next()) {
        days.push_back({QSalesPerDay.Field("day").AsDateTime(),
                        QSalesPerDay.Field("sales").AsInteger(),
                        QSalesPerDay.Field("cancellations").AsInteger(),
                        QSalesPerDay.Field("refused").AsInteger()});
    }
    return days;
}

}  // namespace monitor
