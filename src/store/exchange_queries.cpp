#include "store/exchange_queries.h"

namespace monitor {
namespace {

db::QueryDef Select(const char* name, const char* sql) {
    return db::QueryDef{name, db::SqlText(sql), {}, {}};
}

const db::QueryDef kQUltimaTroca = Select("QUltimaTroca", R"(
    select datahorasolicitacao, tipo, codvenda, codigoresposta, tempogasto
      from logst order by id desc limit 1)");

// Walks the primary key backwards: the log only grows, and a success is seldom far back.
const db::QueryDef kQUltimoSucesso = Select("QUltimoSucesso", R"(
    select datahorasolicitacao from logst
     where codigoresposta = 200 order by id desc limit 1)");

const db::QueryDef kQTrocasDesde = Select("QTrocasDesde", R"(
    select coalesce(tipo, '') as tipo, coalesce(codigoresposta, 0) as codigoresposta,
           count(*) as quantidade
      from logst where datahorasolicitacao >= :desde::timestamp
     group by 1, 2 order by 1, 2)");

const db::QueryDef kQUltimasTrocas = Select("QUltimasTrocas", R"(
    select datahorasolicitacao, tipo, codvenda, codigoresposta, tempogasto
      from logst order by id desc limit :limite::integer)");

const db::QueryDef kQMovimentosPorDia = Select("QMovimentosPorDia", R"(
    select datahorasolicitacao::date as dia,
           count(*) filter (where codigoresposta = 200) as aceitos,
           count(*) filter (where coalesce(codigoresposta, 0) <> 200) as recusados
      from logst
     where tipo = 'EnviarVenda' and datahorasolicitacao >= :desde::timestamp
     group by 1 order by 1)");

const db::QueryDef kQUltimoIdLogst =
    Select("QUltimoIdLogst", "select coalesce(max(id), 0) as id from logst");

const db::QueryDef kQResumoTrocas = Select("QResumoTrocas", R"(
    select count(*) as trocas,
           count(*) filter (where coalesce(codigoresposta, 0) = 0) as semresposta,
           count(*) filter (where codigoresposta in (401, 403)) as credenciaisrecusadas,
           count(*) filter (where codigoresposta >= 400) as comerro,
           count(distinct codvenda) filter (where tipo = 'EnviarVenda'
                                              and codigoresposta = 200) as vendasenviadas,
           count(distinct codvenda) filter (where tipo = 'EnviarVenda'
                                              and coalesce(codigoresposta, 0) <> 200)
               as vendasrecusadas
      from logst where id > :id::integer)");

std::optional<TDateTime> OptionalTime(const db::Value& v) {
    if (v.IsNull()) return std::nullopt;
    return v.AsDateTime();
}

}  // namespace

ExchangeQueries::ExchangeQueries(db::Connection& connection)
    : QUltimaTroca(connection, kQUltimaTroca),
      QUltimoSucesso(connection, kQUltimoSucesso),
      QTrocasDesde(connection, kQTrocasDesde),
      QUltimasTrocas(connection, kQUltimasTrocas),
      QMovimentosPorDia(connection, kQMovimentosPorDia),
      QUltimoIdLogst(connection, kQUltimoIdLogst),
      QResumoTrocas(connection, kQResumoTrocas) {}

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
    QUltimaTroca.Close();
    QUltimaTroca.Open();
    if (QUltimaTroca.IsEmpty()) return std::nullopt;
    return Row(QUltimaTroca);
}

std::optional<TDateTime> ExchangeQueries::NewestSuccess() {
    QUltimoSucesso.Close();
    QUltimoSucesso.Open();
    return OptionalTime(QUltimoSucesso.Field("datahorasolicitacao"));
}

std::vector<ExchangeCount> ExchangeQueries::CountsSince(TDateTime since) {
    QTrocasDesde.Close();
    QTrocasDesde.SetParam("desde", db::Value::Timestamp(since));
    QTrocasDesde.Open();
    std::vector<ExchangeCount> counts;
    for (; !QTrocasDesde.Eof(); QTrocasDesde.Next()) {
        counts.push_back({QTrocasDesde.Field("tipo").AsString(),
                          QTrocasDesde.Field("codigoresposta").AsInteger(),
                          QTrocasDesde.Field("quantidade").AsInteger()});
    }
    return counts;
}

std::vector<ExchangeRow> ExchangeQueries::Latest(int limit) {
    QUltimasTrocas.Close();
    QUltimasTrocas.SetParam("limite", db::Value::Integer(limit));
    QUltimasTrocas.Open();
    std::vector<ExchangeRow> rows;
    for (; !QUltimasTrocas.Eof(); QUltimasTrocas.Next()) rows.push_back(Row(QUltimasTrocas));
    return rows;
}

std::vector<DayMovements> ExchangeQueries::MovementsPerDay(TDateTime firstDay) {
    QMovimentosPorDia.Close();
    QMovimentosPorDia.SetParam("desde", db::Value::Timestamp(DateOf(firstDay)));
    QMovimentosPorDia.Open();
    std::vector<DayMovements> days;
    for (; !QMovimentosPorDia.Eof(); QMovimentosPorDia.Next()) {
        days.push_back({QMovimentosPorDia.Field("dia").AsDateTime(),
                        QMovimentosPorDia.Field("aceitos").AsInteger(),
                        QMovimentosPorDia.Field("recusados").AsInteger()});
    }
    return days;
}

std::int64_t ExchangeQueries::LastId() {
    QUltimoIdLogst.Close();
    QUltimoIdLogst.Open();
    return QUltimoIdLogst.Field("id").AsInteger();
}

ExchangesAfter ExchangeQueries::After(std::int64_t id) {
    QResumoTrocas.Close();
    QResumoTrocas.SetParam("id", db::Value::Integer(id));
    QResumoTrocas.Open();
    ExchangesAfter a;
    a.total = QResumoTrocas.Field("trocas").AsInteger();
    a.noAnswer = QResumoTrocas.Field("semresposta").AsInteger();
    a.credentialsRefused = QResumoTrocas.Field("credenciaisrecusadas").AsInteger();
    a.failed = QResumoTrocas.Field("comerro").AsInteger();
    a.salesSent = QResumoTrocas.Field("vendasenviadas").AsInteger();
    a.salesRefused = QResumoTrocas.Field("vendasrecusadas").AsInteger();
    return a;
}

}  // namespace monitor
