/*
 * Reads the exchange log logst for the monitor's status views: the newest exchange with its
 * failure reason, the newest success, counts per type and answer code, the newest rows, accepted
 * and refused sale uploads per day, and the sales logged after a given id. Each method closes its
 * fixed query, sets any parameters, reopens it and copies the rows into plain structs, so each
 * call reads the table as it stands then. EnsureLogTimeIndex adds an index on the request time
 * when none exists; the queries bounded by time use it.
 */
#include "store/exchange_queries.h"

#include <string>

#include "store/exchange_types.h"

namespace monitor {
namespace {

db::QueryDef Select(const char* name, const std::string& sql) {
    return db::QueryDef{name, db::SqlText(sql), {}, {}};
}

// The sale type as an SQL literal, spliced into the text of the two queries that filter on it.
const std::string kSaleType = exchange_type::SqlLiteral(exchange_type::kSale);

// reason is the response up to its first carriage return, and only for code 0 or a 3xx answer; any
// other code gives null.
const db::QueryDef kQNewestExchange = Select("QNewestExchange", R"(
    select datahorasolicitacao, tipo, codvenda, codigoresposta, tempogasto,
           case when codigoresposta = 0 or codigoresposta between 300 and 399
                then split_part(resposta, chr(13), 1) end as reason
      from logst order by id desc limit 1)");

// Walks the primary key backwards: the log only grows, and a success is seldom far back; the
// time bound keeps a store that has had none for long from reading its whole history.
const db::QueryDef kQNewestSuccess = Select("QNewestSuccess", R"(
    select datahorasolicitacao from logst
     where codigoresposta = 200 and datahorasolicitacao >= :since::timestamp
     order by id desc limit 1)");

// Null type and null code are grouped as '' and 0, so an exchange that got no answer counts under
// code 0.
const db::QueryDef kQExchangesSince = Select("QExchangesSince", R"(
    select coalesce(tipo, '') as tipo, coalesce(codigoresposta, 0) as codigoresposta,
           count(*) as exchanges
      from logst where datahorasolicitacao >= :since::timestamp
     group by 1, 2 order by 1, 2)");

const db::QueryDef kQLatestExchanges = Select("QLatestExchanges", R"(
    select datahorasolicitacao, tipo, codvenda, codigoresposta, tempogasto
      from logst order by id desc limit :count::integer)");

// Each upload is counted, not each distinct sale. The coalesce makes a null code count as refused;
// a bare null <> 200 would be null, and the row would fall out of both counts.
const db::QueryDef kQMovementsPerDay = Select("QMovementsPerDay", R"(
    select datahorasolicitacao::date as day,
           count(*) filter (where codigoresposta = 200) as accepted,
           count(*) filter (where coalesce(codigoresposta, 0) <> 200) as refused
      from logst
     where tipo = )" + kSaleType + R"( and datahorasolicitacao >= :since::timestamp
     group by 1 order by 1)");

// Gives 0 on an empty log, so After(LastId()) still counts every row added later.
const db::QueryDef kQLastLogstId =
    Select("QLastLogstId", "select coalesce(max(id), 0) as id from logst");

// Distinct codvenda: a sale accepted twice after the id counts once, and a sale refused and then
// accepted counts in both columns.
const db::QueryDef kQExchangesAfter = Select("QExchangesAfter", R"(
    select count(distinct codvenda) filter (where tipo = )" + kSaleType +
                                                                    R"(
                                              and codigoresposta = 200) as sales_sent,
           count(distinct codvenda) filter (where tipo = )" + kSaleType +
                                                                    R"(
                                              and coalesce(codigoresposta, 0) <> 200)
               as sales_refused
      from logst where id > :id::integer)");

// Any index whose first column is the time will do, whatever its name.
constexpr const char* kEnsureLogTimeIndex = R"(
do $$
begin
  if not exists (select 1 from pg_index i
                   join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0]
                  where i.indrelid = 'logst'::regclass and a.attname = 'datahorasolicitacao') then
    create index logst_datahorasolicitacao on logst (datahorasolicitacao);
  end if;
end $$)";

std::optional<TDateTime> OptionalTime(const db::Value& v) {
    if (v.IsNull()) return std::nullopt;
    return v.AsDateTime();
}

}  // namespace

// Exec runs the do block, which creates the index only when no index on logst begins with
// datahorasolicitacao; any std::exception is dropped, so the function never throws.
void EnsureLogTimeIndex(db::Connection& connection) noexcept {
    try {
        connection.Exec(kEnsureLogTimeIndex);
    } catch (const std::exception&) {
        // Without the index the views are slower, not wrong.
    }
}

ExchangeQueries::ExchangeQueries(db::Connection& connection)
    : QNewestExchange(connection, kQNewestExchange),
      QNewestSuccess(connection, kQNewestSuccess),
      QExchangesSince(connection, kQExchangesSince),
      QLatestExchanges(connection, kQLatestExchanges),
      QMovementsPerDay(connection, kQMovementsPerDay),
      QLastLogstId(connection, kQLastLogstId),
      QExchangesAfter(connection, kQExchangesAfter) {}

// Shared by Newest and Latest, whose queries select these same five columns; reason is left to
// Newest, since only QNewestExchange selects it.
ExchangeRow ExchangeQueries::Row(const db::Query& q) {
    ExchangeRow row;
    row.time = q.Field("datahorasolicitacao").AsDateTime();
    row.type = q.Field("tipo").AsString();
    if (!q.Field("codvenda").IsNull()) row.codvenda = q.Field("codvenda").AsInteger();
    row.status = q.Field("codigoresposta").AsInteger();
    row.durationMs = q.Field("tempogasto").AsInteger();
    return row;
}

std::optional<ExchangeRow> ExchangeQueries::Newest() {
    QNewestExchange.Close();
    QNewestExchange.Open();
    // An empty log gives nullopt before any field is read.
    if (QNewestExchange.IsEmpty()) return std::nullopt;
    ExchangeRow row = Row(QNewestExchange);
    row.reason = QNewestExchange.Field("reason").AsString();
    return row;
}

std::optional<TDateTime> ExchangeQueries::NewestSuccess(TDateTime since) {
    QNewestSuccess.Close();
    QNewestSuccess.SetParam("since", db::Value::Timestamp(since));
    QNewestSuccess.Open();
    return OptionalTime(QNewestSuccess.Field("datahorasolicitacao"));
}

std::vector<ExchangeCount> ExchangeQueries::CountsSince(TDateTime since) {
    QExchangesSince.Close();
    QExchangesSince.SetParam("since", db::Value::Timestamp(since));
    QExchangesSince.Open();
    std::vector<ExchangeCount> counts;
    for (; !QExchangesSince.Eof(); QExchangesSince.Next()) {
        counts.push_back({QExchangesSince.Field("tipo").AsString(),
                          QExchangesSince.Field("codigoresposta").AsInteger(),
                          QExchangesSince.Field("exchanges").AsInteger()});
    }
    return counts;
}

std::vector<ExchangeRow> ExchangeQueries::Latest(int limit) {
    QLatestExchanges.Close();
    QLatestExchanges.SetParam("count", db::Value::Integer(limit));
    QLatestExchanges.Open();
    std::vector<ExchangeRow> rows;
    for (; !QLatestExchanges.Eof(); QLatestExchanges.Next()) rows.push_back(Row(QLatestExchanges));
    return rows;
}

std::vector<DayMovements> ExchangeQueries::MovementsPerDay(TDateTime firstDay) {
    QMovementsPerDay.Close();
    // DateOf drops the time of day, so the first day counts in full: firstDay at 15:30 counts from
    // its midnight.
    QMovementsPerDay.SetParam("since", db::Value::Timestamp(DateOf(firstDay)));
    QMovementsPerDay.Open();
    std::vector<DayMovements> days;
    for (; !QMovementsPerDay.Eof(); QMovementsPerDay.Next()) {
        days.push_back({QMovementsPerDay.Field("day").AsDateTime(),
                        QMovementsPerDay.Field("accepted").AsInteger(),
                        QMovementsPerDay.Field("refused").AsInteger()});
    }
    return days;
}

// Pair it with After: take this id before a cycle, then After(id) counts only the rows logged
// since.
std::int64_t ExchangeQueries::LastId() {
    QLastLogstId.Close();
    QLastLogstId.Open();
    return QLastLogstId.Field("id").AsInteger();
}

ExchangesAfter ExchangeQueries::After(std::int64_t id) {
    QExchangesAfter.Close();
    QExchangesAfter.SetParam("id", db::Value::Integer(id));
    QExchangesAfter.Open();
    ExchangesAfter a;
    a.salesSent = QExchangesAfter.Field("sales_sent").AsInteger();
    a.salesRefused = QExchangesAfter.Field("sales_refused").AsInteger();
    return a;
}

}  // namespace monitor
