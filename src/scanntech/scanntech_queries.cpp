/*
 * Defines the SQL of the Scanntech module's named queries. Select gives a query with only its
 * statement, while Editable also adds the insert and update statements that applying a changed set
 * runs. Build fills every definition, and ScanntechQueries keeps the result in a function-local
 * static. As a result, each TDMScanntech constructor reads the same definitions instead of
 * building them again.
 */
#include "scanntech/scanntech_queries.h"

namespace monitor::scanntech {
namespace {

db::QueryDef Select(std::string name, std::string_view sql) {
    db::QueryDef def;
    def.name = std::move(name);
    def.sql = db::SqlText(sql);
    return def;
}

// An empty insertSql or updateSql leaves that statement unset: TabLog gets no update and
// QDadosVenda gets no insert.
db::QueryDef Editable(std::string name, std::string_view sql, std::string_view insertSql,
                      std::string_view updateSql) {
    db::QueryDef def = Select(std::move(name), sql);
    if (!insertSql.empty()) def.insertSql = db::SqlText(insertSql);
    if (!updateSql.empty()) def.updateSql = db::SqlText(updateSql);
    return def;
}

// A register named by its number, compared as an integer; 0 or less means every register.
// CASE keeps the cast away from registers whose number is not all digits when none is named.
constexpr std::string_view kRegisterCondition =
    "(CASE WHEN :numero::integer > 0 THEN c.numerocaixa::integer = :numero::integer ELSE true END)";

ScanntechQueryDefs Build() {
    ScanntechQueryDefs q;
    // There is no WHERE, so every row of config_scanntech is selected; Setting reads whichever row
    // is current.
    q.QConfig_Scanntech = Select("QConfig_Scanntech", R"(
        SELECT id, usuario, senha, idempresa, idlocal, urlbase, urlbase2, urlbase3, urlvendas,
               urlfechamento, urlpromocao, intervaloentreenvios, dataenviartudo,
               minutosentreconsultapromocao, dataultimaconsultapromocao, urlreenviomovimento,
               urlreenviofechamento
          FROM config_scanntech)");

    // No logst row has id 0, so the set opens empty and serves only to append rows. The insert
    // leaves id, codcaixafechamento and datafechamento out, so the database supplies or nulls
    // them.
    q.TabLog = Editable("TabLog", R"(
        SELECT id, tipo, datahorasolicitacao, tempogasto, baseurl, resource, resposta,
               codigoresposta, codvenda, codcaixafechamento, datafechamento
          FROM logst
         WHERE id = 0)",
                        R"(
        INSERT INTO logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource, resposta,
                           codigoresposta, codvenda)
        VALUES (:tipo, :datahorasolicitacao, :tempogasto, :baseurl, :resource, :resposta,
                :codigoresposta, :codvenda))",
                        "");

    // Another statement (QMarcaVendaScanntech) sets scanntech_promocaoativa while this set is
    // open, so applying writes a flag only when it was changed here and never that one.
    q.QDadosVenda = Editable("QDadosVenda", R"(
        SELECT v.codvenda, n.status, v.scanntech_enviado, v.scanntech_cancelamento,
               v.scanntech_promocaoativa,
               v.scanntech_desconto::double precision AS scanntech_desconto
          FROM venda v
          LEFT JOIN nfce n ON n.codvenda = v.codvenda
         WHERE v.codvenda = :codvenda)",
                             "", R"(
        UPDATE venda
           SET scanntech_enviado = CASE
                   WHEN :scanntech_enviado::boolean IS DISTINCT FROM :old_scanntech_enviado::boolean
                   THEN :scanntech_enviado::boolean ELSE scanntech_enviado END,
               scanntech_cancelamento = CASE
                   WHEN :scanntech_cancelamento::boolean
                        IS DISTINCT FROM :old_scanntech_cancelamento::boolean
                   THEN :scanntech_cancelamento::boolean ELSE scanntech_cancelamento END
         WHERE codvenda = :old_codvenda)");

    // The two marks leave a sale already in their state alone: most sales of a pass are, and an
    // update that changes nothing would still write a new version of the row.
    q.QMarcaVendaScanntech = Select("QMarcaVendaScanntech", R"(
        UPDATE venda SET scanntech_promocaoativa = true
         WHERE codvenda = :codvenda AND scanntech_promocaoativa IS NOT TRUE)");

    // IS NOT FALSE also matches NULL. A sale with scanntech_enviado null and
    // scanntech_cancelamento false is therefore written with both flags false, while one already
    // false on both is left untouched.
    q.QMarcaVendaNaoEnviada = Select("QMarcaVendaNaoEnviada", R"(
        UPDATE venda SET scanntech_enviado = false, scanntech_cancelamento = false
         WHERE codvenda = :codvenda
           AND (scanntech_enviado IS NOT FALSE OR scanntech_cancelamento IS NOT FALSE))");

    // Returns one row per sale, with discounts and surcharges summed over its items whose
    // statusatualizado is null. Because the joins to produtovenda, modeloserie and caixa are inner
    // joins, a sale missing any of them gives no row. The customer's cnpjcpf wins unless it is
    // null or empty.
    q.QVendas = Select("QVendas", R"(
        SELECT v.codvenda, v.datasaida, v.horasaida, v.numeronf, v.valortotalnf, n.status,
               c.numerocaixa, COALESCE(NULLIF(cl.cnpjcpf, ''), v.cnpjcpf) AS cnpjcpf,
               SUM(COALESCE(p.desconto, 0) + COALESCE(p.descontoitem, 0)) AS desconto,
               SUM(COALESCE(p.acrescimo, 0) + COALESCE(p.acrescimoitem, 0)) AS acrescimo
          FROM venda v
          LEFT JOIN nfce n ON n.codvenda = v.codvenda
          LEFT JOIN cliente cl ON cl.codcliente = v.codcliente
          JOIN modeloserie m ON m.codmodeloserie = v.codmodeloserie
          JOIN produtovenda p ON p.codvenda = v.codvenda AND p.statusatualizado IS NULL
          JOIN caixa c ON c.codcaixa = v.codcaixa
         WHERE v.codvenda = :codvenda
         GROUP BY v.codvenda, v.datasaida, v.horasaida, v.numeronf, v.valortotalnf, n.status,
                  c.numerocaixa, cl.cnpjcpf, v.cnpjcpf)");

    // Reports the net paid amount of each payment that is not cancelled. Example: valorpago 50
    // with troco 7.5 gives 42.5.
    q.QPagamento = Select("QPagamento", R"(
        SELECT pg.codpgtomovimentoecf, f.nomepagamentonfce,
               COALESCE(pg.valorpago, 0) - COALESCE(pg.troco, 0) AS valorpago
          FROM pgtomovimentoecf pg
          JOIN formapagamento f ON f.codformapagamento = pg.codformapagamento
         WHERE pg.codvenda = :codvenda AND pg.cancelado = false
         ORDER BY pg.codpgtomovimentoecf)");

    // When an item has an item discount, an item surcharge or freight, the unit price is derived
    // back from the total. Example: valortotal 20, valorfrete 2, descontoitem 1, acrescimoitem 0
    // and quantidade 2 give (20 + 2 + 1 - 0) / 2 = 11.5. Otherwise the stored valorunitario is
    // used.
    q.QProdutos = Select("QProdutos", R"(
        SELECT p.codproduto, p.codigobarra, pr.descricao, p.quantidade,
               CASE WHEN COALESCE(p.descontoitem, 0) > 0 OR COALESCE(p.acrescimoitem, 0) > 0
                         OR COALESCE(p.valorfrete, 0) > 0
                    THEN (COALESCE(p.valortotal, 0) + COALESCE(p.valorfrete, 0)
                          + COALESCE(p.descontoitem, 0) - COALESCE(p.acrescimoitem, 0))
                         / COALESCE(p.quantidade, 0)
                    ELSE COALESCE(p.valorunitario, 0) END AS valorunitario,
               COALESCE(p.valortotal, 0) - COALESCE(p.desconto, 0) + COALESCE(p.acrescimo, 0)
                   + COALESCE(p.valorfrete, 0) AS valortotal,
               COALESCE(p.desconto, 0) + COALESCE(p.descontoitem, 0) AS desconto,
               COALESCE(p.acrescimo, 0) + COALESCE(p.acrescimoitem, 0) AS acrescimo
          FROM produtovenda p
          JOIN produto pr ON pr.codproduto = p.codproduto
         WHERE p.codvenda = :codvenda AND p.statusatualizado IS NULL
         ORDER BY p.sequencia)");

    // The update finds the row by :old_id, so applying can also change the id itself.
    q.TabPromocao = Editable("TabPromocao", R"(
        SELECT id, titulo, descricao, tipo, autor, datainicio, datafim, jsonpromocao,
               quantidademaxima, status
          FROM promocaoscanntech
         WHERE id = :id)",
                             R"(
        INSERT INTO promocaoscanntech (id, titulo, descricao, tipo, autor, datainicio, datafim,
                                       jsonpromocao, quantidademaxima, status)
        VALUES (:id, :titulo, :descricao, :tipo, :autor, :datainicio, :datafim, :jsonpromocao,
                :quantidademaxima, :status))",
                             R"(
        UPDATE promocaoscanntech
           SET id = :id, titulo = :titulo, descricao = :descricao, tipo = :tipo, autor = :autor,
               datainicio = :datainicio, datafim = :datafim, jsonpromocao = :jsonpromocao,
               quantidademaxima = :quantidademaxima, status = :status
         WHERE id = :old_id)");

    // :data is a date-time; both selections compare by its day.
    q.QVendasReenviar = Select("QVendasReenviar", std::string(R"(
        SELECT v.codvenda
          FROM venda v
          JOIN caixa c ON c.codcaixa = v.codcaixa
         WHERE v.dataemisao = (:data::timestamp)::date
           AND )") + std::string(kRegisterCondition));

    // For each register and day it picks the highest accumulated movement, only for registers
    // whose model series is '65'. With :numero 0 every such register is included.
    q.QFechamentoReenviar = Select("QFechamentoReenviar", std::string(R"(
        SELECT MAX(m.codmovimentoacumulado) AS codmovimento, m.codcaixa,
               m.datafinal::date AS datafinal
          FROM movimentoacumulado m
          JOIN caixa c ON c.codcaixa = m.codcaixa
          JOIN modeloserie ms ON ms.codmodeloserie = c.codmodeloserie
         WHERE ms.modelo = '65'
           AND m.datafinal::date = (:data::timestamp)::date
           AND )") + std::string(kRegisterCondition) + R"(
         GROUP BY m.codcaixa, m.datafinal::date)");
    return q;
}

}  // namespace

// Built on the first call; initialising a function-local static is thread-safe since C++11.
const ScanntechQueryDefs& ScanntechQueries() {
    static const ScanntechQueryDefs defs = Build();
    return defs;
}

}  // namespace monitor::scanntech
