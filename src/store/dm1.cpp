#include "store/dm1.h"

#include <string>

#include "store/sale_statuses.h"

namespace monitor {
namespace {

const db::QueryDef kTabEmitente{
    "TabEmitente",
    db::SqlText(R"(select codemitente, razaosocial, telefone, cnpjcpf, email, nomefantasia,
        responsavel, logradouro, numero, bairro
    from emitente)"),
    {},
    {}};

const db::QueryDef kQConfigScannTech{
    "QConfigScannTech",
    db::SqlText(R"(select id, minutosentreconsultapromocao, dataproximaconsultapromocao
    from config_scanntech)"),
    {},
    db::SqlText(R"(update config_scanntech
    set dataproximaconsultapromocao = :dataproximaconsultapromocao::timestamp
    where id = :old_id::integer)")};

// A sale is listed once per settings row, nfce row and non-cancelled payment. The window runs
// from 60 days ago to yesterday; a null dataenviartudo lets nothing through. Null flags count
// as neither true nor false. The statuses are the upload's own (store/sale_statuses.h).
//
// The point-of-sale's venda has no index but its key, so the window costs one pass over its
// rows; the sales the flags already rule out (sent, and cancellation sent or not wanted) end
// there, and only the rest are looked up in nfce and pgtomovimentoecf by their indexes on
// codvenda. A sale without a payment has no row to join, which is the rule's qtdpgto = 0; a
// valid or cancelled status is never the empty text. The oldest sales come first: a pass cut
// short leaves the ones furthest from the window's end.
std::string PendingSalesSql(const std::string& condition) {
    return std::string(R"(select v.codvenda, n.status, v.scanntech_enviado,
        v.scanntech_cancelamento,
        (select count(*) from pgtomovimentoecf pc
          where pc.codvenda = v.codvenda and pc.cancelado = false) as qtdpgto,
        true as reenviar
    from config_scanntech c
    join venda v on v.dataemisao >= c.dataenviartudo
    join nfce n on n.codvenda = v.codvenda
    join pgtomovimentoecf p on p.codvenda = v.codvenda and p.cancelado = false
   where v.scanntech_promocaoativa = true
     and v.dataemisao >= current_date - 60
     and v.dataemisao <= current_date - 1
     and (v.scanntech_enviado = false or v.scanntech_cancelamento = false)
     and ((n.status in ()") +
           SqlLiterals(kValidSaleStatuses) + R"() and v.scanntech_enviado = false)
          or (n.status in ()" +
           SqlLiterals(kCancelledSaleStatuses) + R"()
              and (v.scanntech_enviado = false or v.scanntech_cancelamento = false))))" +
           condition + R"(
   order by v.dataemisao, v.codvenda)";
}

const db::QueryDef kQVendasReenviar{"QVendasReenviar", db::SqlText(PendingSalesSql("")), {}, {}};

// datafinal is a timestamp compared with midnights: a movement closed yesterday at 10:00 is
// pending only from tomorrow on.
const db::QueryDef kQMovimentoReenviar{
    "QMovimentoReenviar",
    db::SqlText(R"(select m.codmovimentoacumulado, m.codcaixa, m.datafinal
    from config_scanntech c
   cross join movimentoacumulado m
   where m.scanntech_promocaoativa = true
     and m.scanntech_enviado = false
     and m.datafinal is not null
     and m.datafinal >= c.dataenviartudo::timestamp
     and m.datafinal >= (current_date - 60)::timestamp
     and m.datafinal <= (current_date - 1)::timestamp)"),
    {},
    {}};

}  // namespace

const db::QueryDef& PendingSalesAmongDef() {
    static const db::QueryDef def{"QVendasReenviarEntre",
                                  db::SqlText(PendingSalesSql(R"(
     and v.codvenda = any(string_to_array(:sales, ',')::integer[]))")),
                                  {},
                                  {}};
    return def;
}

TDM1::TDM1()
    : TabEmitente(ZConnection1, kTabEmitente),
      QConfigScannTech(ZConnection1, kQConfigScannTech),
      QVendasReenviar(ZConnection1, kQVendasReenviar),
      QMovimentoReenviar(ZConnection1, kQMovimentoReenviar) {}

}  // namespace monitor
