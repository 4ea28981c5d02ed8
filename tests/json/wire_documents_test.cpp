/*
 * Checks the text that the wire documents write and what they read back: a sale with its payments
 * and lines, a promotions page and a resend list. Sale members come out in declaration order,
 * while promotion members come out sorted by name, as the expected strings show. Reading drops
 * members a document does not declare and gives missing ones their default, so writing afterwards
 * shows defaults such as "" and 0. Dates are read with their offset, shifted to UTC and written as
 * ISO 8601 with milliseconds and a Z.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/conversion_error.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "promotions/promocoes_document.h"
#include "promotions/reenvio_document.h"
#include "upload/venda_document.h"

namespace monitor {
namespace {

using promotions::TListaReenvio;
using promotions::TPromocoes;
using upload::TVenda;

// Appends one payment where only type and amount vary and currency and rate are fixed; the other
// payment members keep their defaults, which the expected text writes as empty strings.
upload::TPagos& AddPayment(TVenda& venda, int tipo, double importe) {
    upload::TPagos& pago = venda.Pagos().Add();
    pago.CodigoTipoPago = tipo;
    pago.CodigoMoneda = "986";
    pago.Importe = importe;
    pago.Cotizacion = 1;
    return pago;
}

// Appends one sale line; recargo is never set, and the expected text writes it as 0.
void AddLine(TVenda& venda, const char* codigo, const char* barras, const char* descricao,
             double cantidad, double unitario, double importe, double descuento) {
    upload::TProduto& line = venda.Detalles().Add();
    line.CodigoArticulo = codigo;
    line.CodigoBarras = barras;
    line.DescripcionArticulo = descricao;
    line.Cantidad = cantidad;
    line.ImporteUnitario = unitario;
    line.Importe = importe;
    line.Descuento = descuento;
}

TEST(WireDocuments, SaleIsWrittenByteForByte) {
    TVenda venda;
    venda.Total = 35.5;
    venda.CodigoMoneda = "986";
    venda.Cotizacion = 1;
    // The date has no offset, so it is written with its fields unchanged and .000Z appended.
    venda.Fecha = EncodeDateTime(2022, 7, 29, 9, 55, 59);
    venda.DocumentoCliente = "";
    venda.DescuentoTotal = 1.5;
    venda.Cancelacion = false;
    venda.Numero = "123";
    venda.CodigoCanalVenta = 1;
    AddPayment(venda, 9, 20);
    AddPayment(venda, 10, 15.5);
    AddLine(venda, "7891", "7891000100103", "Caf\xc3\xa9 Pil\xc3\xa3o 500g", 1, 10, 8.5, 1.5);
    // The literal is split because a hex escape takes every hex digit that follows it; without the
    // break, the last escape would swallow the letters after it. The slash in this description
    // must be written as \/.
    AddLine(venda, "42", "42",
            "A\xc3\xa7\xc3\xba"
            "car/Uni\xc3\xa3o 1kg",
            2, 4.25, 8.5, 0);
    // 18.5 / 3 has no exact binary form, and the writer prints it with 15 significant digits,
    // 6.16666666666667; the quotes in the description come out as \".
    AddLine(venda, "7", "7894900011517", "Refri \"Cola\" 2L", 3, 18.5 / 3, 18.5, 0);

    const std::string expected =
        R"({"total":35.5,"codigoMoneda":"986","cotizacion":1,"fecha":"2022-07-29T09:55:59.000Z",)"
        R"("documentoCliente":"","descuentoTotal":1.5,"recargoTotal":0,"cancelacion":false,)"
        R"("numero":"123","codigoCanalVenta":1,"pagos":[)"
        R"({"codigoTipoPago":9,"codigoMoneda":"986","importe":20,"cotizacion":1,)"
        R"("documentoCliente":"","bin":"","ultimosDigitosTarjeta":"","numeroAutorizacion":"",)"
        R"("codigoTarjeta":""},)"
        R"({"codigoTipoPago":10,"codigoMoneda":"986","importe":15.5,"cotizacion":1,)"
        R"("documentoCliente":"","bin":"","ultimosDigitosTarjeta":"","numeroAutorizacion":"",)"
        R"("codigoTarjeta":""}],"detalles":[)"
        R"({"codigoArticulo":"7891","codigoBarras":"7891000100103",)"
        R"("descripcionArticulo":"Caf\u00E9 Pil\u00E3o 500g","cantidad":1,"importeUnitario":10,)"
        R"("importe":8.5,"descuento":1.5,"recargo":0},)"
        R"({"codigoArticulo":"42","codigoBarras":"42",)"
        R"("descripcionArticulo":"A\u00E7\u00FAcar\/Uni\u00E3o 1kg","cantidad":2,)"
        R"("importeUnitario":4.25,"importe":8.5,"descuento":0,"recargo":0},)"
        R"({"codigoArticulo":"7","codigoBarras":"7894900011517",)"
        R"("descripcionArticulo":"Refri \"Cola\" 2L","cantidad":3,)"
        R"("importeUnitario":6.16666666666667,"importe":18.5,"descuento":0,"recargo":0}]})";
    // AsJson and ToString must give the same compact text, with no spaces or line breaks.
    EXPECT_EQ(venda.AsJson(), expected);
    EXPECT_EQ(venda.ToString(), expected);

    // Read back into a fresh document, it writes the same text.
    TVenda copy;
    copy.SetAsJson(expected);
    EXPECT_EQ(copy.AsJson(), expected);
}

// A default sale writes each number as 0, cancelacion as false and each list as []; the zero date
// is written as an empty string, not as a date.
TEST(WireDocuments, EmptySaleWritesEmptyListsAndTheZeroDate) {
    TVenda venda;
    EXPECT_EQ(venda.AsJson(),
              R"({"total":0,"codigoMoneda":"","cotizacion":0,"fecha":"","documentoCliente":"",)"
              R"("descuentoTotal":0,"recargoTotal":0,"cancelacion":false,"numero":"",)"
              R"("codigoCanalVenta":0,"pagos":[],"detalles":[]})");
    // As the movement is posted, the empty texts and the zero date are null.
    EXPECT_EQ(venda.MovementBody(),
              R"({"total":0,"codigoMoneda":null,"cotizacion":0,"fecha":null,)"
              R"("documentoCliente":null,"descuentoTotal":0,"recargoTotal":0,"cancelacion":false,)"
              R"("numero":null,"codigoCanalVenta":0,"pagos":[],"detalles":[]})");
}

// An answer of the promotions service, with members the documents do not declare.
constexpr const char* kPromotionsPage = R"({
  "total": 2,
  "results": [
    {
      "id": 10,
      "titulo": "Leve 3 pague 2",
      "descripcion": "Promo\u00e7\u00e3o v\u00e1lida",
      "tipo": "LLEVA_PAGA",
      "estado": "ACEPTADA",
      "autor": {"descripcion": "Scanntech", "codigo": 5},
      "vigenciaDesde": "2023-12-01T00:00:00.000-03:00",
      "vigenciaHasta": "2023-12-31T23:59:59-03:00",
      "limitePromocionesPorTicket": 2,
      "detalles": {
        "condiciones": {"items": [{"cantidad": 3,
                                   "articulos": [{"codigoBarras": "7891000100103",
                                                  "nombre": "Caf\u00e9", "precio": 9.9}]}]},
        "beneficios": {"items": []},
        "paga": 2,
        "precio": 0,
        "descuento": 12.50
      }
    },
    {"id": 11, "titulo": "Sin detalles", "vigenciaDesde": "", "limitePromocionesPorTicket": 2.0}
  ]
})";

TEST(WireDocuments, PromotionsPageIsReadAndEachPromotionWrittenBack) {
    // As the import does it: the answer's parsed value in indented form goes to the page.
    auto answer = json::Parse(kPromotionsPage);
    ASSERT_TRUE(answer);
    TPromocoes page;
    page.SetAsJson(json::WriteIndented(*answer));

    EXPECT_EQ(page.Total, 2);
    auto& results = page.Results();
    ASSERT_EQ(results.Count(), 2u);
    const promotions::TResults& first = *results[0];
    EXPECT_EQ(first.Id, 10);
    EXPECT_EQ(first.Descripcion, "Promo\xc3\xa7\xc3\xa3o v\xc3\xa1lida");
    EXPECT_EQ(first.Autor->Descripcion, "Scanntech");
    // The end date carries -03:00, so 23:59:59 on 2023-12-31 is 02:59:59 UTC on 2024-01-01, and
    // its SQL date is 2024-01-01.
    EXPECT_EQ(FormatSqlDate(first.VigenciaHasta), "2024-01-01");
    EXPECT_EQ(first.Detalles->Condiciones->Items()[0]->Articulos()[0]->Nombre, "Caf\xc3\xa9");

    // Written back, members are sorted by name, and undeclared ones such as estado, the author's
    // codigo and an article's precio are gone; 12.50 comes out as 12.5.
    EXPECT_EQ(first.AsJson(),
              R"({"autor":{"descripcion":"Scanntech"},)"
              R"("descripcion":"Promo\u00E7\u00E3o v\u00E1lida",)"
              R"("detalles":{"beneficios":{"items":[]},"condiciones":{"items":[{"articulos":[)"
              R"({"codigoBarras":"7891000100103","nombre":"Caf\u00E9"}],"cantidad":3}]},)"
              R"("descuento":12.5,"paga":2,"precio":0},"id":10,"limitePromocionesPorTicket":2,)"
              R"("tipo":"LLEVA_PAGA","titulo":"Leve 3 pague 2",)"
              R"("vigenciaDesde":"2023-12-01T03:00:00.000Z",)"
              R"("vigenciaHasta":"2024-01-01T02:59:59.000Z"})");
    // The second promotion has no autor or detalles, so both are written as objects of defaults; a
    // limit of 2.0 is not taken as a whole number and stays 0, and the empty vigenciaDesde stays
    // empty.
    EXPECT_EQ(results[1]->AsJson(),
              R"({"autor":{"descripcion":""},"descripcion":"",)"
              R"("detalles":{"beneficios":{"items":[]},)"
              R"("condiciones":{"items":[]},"descuento":0,"paga":0,"precio":0},"id":11,)"
              R"("limitePromocionesPorTicket":0,"tipo":"","titulo":"Sin detalles",)"
              R"("vigenciaDesde":"","vigenciaHasta":""})");
}

TEST(WireDocuments, ResendListsComeAsABareArrayOrUnderItems) {
    const char* request = R"({"codigoCaja":7,"fecha":"2023-12-01T00:00:00.000-03:00","tipo":"X"})";
    struct Case {
        std::string json;
        std::size_t requests;
    };
    // Only a bare array or an object member spelled Items fills the list; an object keyed by
    // lower-case items yields no element, and so does a bare null.
    const std::vector<Case> cases = {
        {std::string("[") + request + "," + request + "]", 2},
        {std::string(R"({"Items":[)") + request + "]}", 1},
        {std::string(R"({"items":[)") + request + "]}", 0},
        {"[]", 0},
        {"[null]", 1},
        {"null", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TListaReenvio list;
        list.SetAsJson(c.json);
        ASSERT_EQ(list.Items().Count(), c.requests);
        // The [null] case counts one element, but it is a null pointer, so its fields are not
        // checked.
        if (c.requests > 0 && list.Items()[0] != nullptr) {
            EXPECT_EQ(list.Items()[0]->CodigoCaja, 7);
            // Midnight at -03:00 is 03:00 UTC.
            EXPECT_EQ(FormatSqlTimestamp(list.Items()[0]->Fecha), "2023-12-01 03:00:00");
            EXPECT_EQ(list.Items()[0]->Tipo, "X");
        }
    }
    // Written, the list takes the name of its list field.
    TListaReenvio list;
    list.SetAsJson(R"([{"codigoCaja":1}])");
    // Members missing from the input are written with their defaults, and the list goes under
    // lower-case items, although reading only takes Items.
    EXPECT_EQ(list.AsJson(), R"({"items":[{"codigoCaja":1,"fecha":"","tipo":""}]})");
}

TEST(WireDocuments, ResendListFailsOnAnElementThatIsNotAnObject) {
    TListaReenvio list;
    // An array element that is itself an array cannot become a request, so the whole conversion
    // fails.
    EXPECT_THROW(list.SetAsJson("[[1]]"), json::EConversionError);
    // A date that is not ISO 8601 also fails the conversion rather than leaving the default.
    EXPECT_THROW(list.SetAsJson(R"([{"fecha":"01/12/2023"}])"), json::EConversionError);
}

}  // namespace
}  // namespace monitor
