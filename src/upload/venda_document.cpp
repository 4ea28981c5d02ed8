/*
 * Describes the movement document to the JSON writer. Each class's Members gives a static table of
 * (JSON name, field) pairs in the order they are written, with the right kind for each field.
 * TVenda's two list members bind both the owning vector and its list wrapper. MovementBody then
 * writes the whole document in one pass with the service's options.
 */
#include "upload/venda_document.h"

#include "json/document_writer.h"

namespace monitor::upload {

using namespace json;

MemberTable TPagos::Members() const noexcept {
    static constexpr MemberDef kMembers[] = {
        IntegerMember("codigoTipoPago", &TPagos::CodigoTipoPago),
        TextMember("codigoMoneda", &TPagos::CodigoMoneda),
        DoubleMember("importe", &TPagos::Importe),
        DoubleMember("cotizacion", &TPagos::Cotizacion),
        TextMember("documentoCliente", &TPagos::DocumentoCliente),
        TextMember("bin", &TPagos::Bin),
        TextMember("ultimosDigitosTarjeta", &TPagos::UltimosDigitosTarjeta),
        TextMember("numeroAutorizacion", &TPagos::NumeroAutorizacion),
        TextMember("codigoTarjeta", &TPagos::CodigoTarjeta),
    };
    return kMembers;
}

MemberTable TProduto::Members() const noexcept {
    static constexpr MemberDef kMembers[] = {
        TextMember("codigoArticulo", &TProduto::CodigoArticulo),
        TextMember("codigoBarras", &TProduto::CodigoBarras),
        TextMember("descripcionArticulo", &TProduto::DescripcionArticulo),
        DoubleMember("cantidad", &TProduto::Cantidad),
        DoubleMember("importeUnitario", &TProduto::ImporteUnitario),
        DoubleMember("importe", &TProduto::Importe),
        DoubleMember("descuento", &TProduto::Descuento),
        DoubleMember("recargo", &TProduto::Recargo),
    };
    return kMembers;
}

MemberTable TVenda::Members() const noexcept {
    // The tables are static and constexpr, built once and shared by every instance. Reordering
    // entries reorders the members in the posted JSON.
    static constexpr MemberDef kMembers[] = {
        DoubleMember("total", &TVenda::Total),
        TextMember("codigoMoneda", &TVenda::CodigoMoneda),
        DoubleMember("cotizacion", &TVenda::Cotizacion),
        DateTimeMember("fecha", &TVenda::Fecha),
        TextMember("documentoCliente", &TVenda::DocumentoCliente),
        DoubleMember("descuentoTotal", &TVenda::DescuentoTotal),
        DoubleMember("recargoTotal", &TVenda::RecargoTotal),
        BooleanMember("cancelacion", &TVenda::Cancelacion),
        TextMember("numero", &TVenda::Numero),
        IntegerMember("codigoCanalVenta", &TVenda::CodigoCanalVenta),
        ListMember<&TVenda::FPagosArray, &TVenda::FPagos>("pagos", "FPagos"),
        ListMember<&TVenda::FDetallesArray, &TVenda::FDetalles>("detalles", "FDetalles"),
    };
    return kMembers;
}

std::string TVenda::MovementBody() const {
    // Pagos() and Detalles() create their list only on first use, so a list never touched is a
    // null pointer and counts as zero.
    const auto count = [](const auto& list) { return list ? list->Count() : std::size_t{0}; };
    json::JsonWriter writer;
    // About what a payment and a line take, so that the text is seldom moved as it grows.
    writer.Reserve(320 + 200 * count(FPagos) + 240 * count(FDetalles));
    // Empty texts become null, and `fecha` is written with the fixed -0300 offset rather than the
    // machine's zone.
    json::WriteDocument(*this, writer, {.emptyTextAsNull = true, .dateZone = "-0300"});
    return writer.Take();
}

}  // namespace monitor::upload
