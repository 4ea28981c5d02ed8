#include "store/activity_queries.h"

#include <string>

namespace monitor {
namespace {

db::QueryDef Select(const char* name, const std::string& sql) {
    return db::QueryDef{name, db::SqlText(sql), {}, {}};
}

// A cancelled sale is uploaded twice in one check, the sale and then its cancellation, each
// logged as "EnviarVenda": the second is the one that follows an accepted upload of the same
// sale a few minutes before at most. A resend request's upload comes days after the first.
const std::string kClassified = R"(
    with classified as (
      select id, datahorasolicitacao, coalesce(tipo, '') as tipo, codvenda,
             coalesce(codigoresposta, 0) as codigoresposta,
             coalesce(tempogasto, 0) as tempogasto,
             coalesce(tipo = 'EnviarVenda' and codvenda is not null
                      and lag(codigoresposta) over sale = 200
                      and datahorasolicitacao - lag(datahorasolicitacao) over sale
                          < interval '10 minutes', false) as cancellation
        from logst window sale as (partition by tipo, codvenda order by id)))";

const db::QueryDef kQLatestActivity = Select("QLatestActivity", kClassified + R"(
    select * from classified order by id desc limit :count::integer)");

const db::QueryDef kQSalesPerDay = Select("QSalesPerDay", kClassified + R"(
    select datahorasolicitacao::date as day,
           count(distinct codvenda) filter (where tipo = 'EnviarVenda' and not cancellation
                                              and codigoresposta = 200) as sales,
           count(*) filter (where cancellation and codigoresposta = 200) as cancellations,
           count(distinct codvenda) filter (where tipo = 'EnviarVenda'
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
