// Reading a promotions page (as the import reads it now, and as it read it before) and writing a
// sale, each beside what nlohmann-json alone takes for the same work (parsing into its DOM;
// dumping an equivalent value). Prints the ratios last.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "json/json_value.h"
#include "json/json_writer.h"
#include "promotions/promocoes_document.h"
#include "promotions/service_answer.h"
#include "upload/venda_document.h"

namespace {

using monitor::promotions::AnswerShape;
using monitor::promotions::TPromocoes;
using monitor::upload::TVenda;

// A promotions answer of at least one megabyte, in the service's shape.
const std::string& PromotionsPage() {
    // The page is built once, on the first call, and every read benchmark times the same text. The
    // loop appends one promotion per id until the text reaches 1,000,000 bytes, so the page ends a
    // little over a megabyte, and "total" stays 0 whatever the count.
    static const std::string page = [] {
        std::string text = R"({"total":0,"results":[)";
        for (int id = 1; text.size() < 1'000'000; ++id) {
            // A comma goes before every object but the first, which keeps the array valid JSON.
            if (id > 1) text += ',';
            const std::string n = std::to_string(id);
            text += R"({"id":)" + n + R"(,"titulo":"Leve 3 pague 2 - item )" + n +
                    R"(","descripcion":"Promo\u00e7\u00e3o v\u00e1lida nas lojas participantes",)"
                    R"("tipo":"LLEVA_PAGA","estado":"ACEPTADA","autor":{"descripcion":"Scanntech",)"
                    R"("codigo":5},"vigenciaDesde":"2023-12-01T00:00:00.000-03:00",)"
                    R"("vigenciaHasta":"2023-12-31T23:59:59.000-03:00",)"
                    R"("limitePromocionesPorTicket":2,"detalles":{"condiciones":{"items":[)"
                    R"({"cantidad":3,"articulos":[{"codigoBarras":"78910001)" +
                    n + R"(","nombre":"Caf\u00e9 500g"},{"codigoBarras":"78910002)" + n +
                    R"(","nombre":"Caf\u00e9 1kg"}]}]},"beneficios":{"items":[{"cantidad":1,)"
                    R"("articulos":[{"codigoBarras":"78910003)" +
                    n + R"(","nombre":"Filtro"}]}]},"paga":2,"precio":10.5,"descuento":12.5}})";
        }
        return text + "]}";
    }();
    return page;
}

// The number of detail lines FillSale gives the sale, and so what the written body's size mostly
// depends on.
constexpr int kLines = 100;

// One payment and kLines lines; members not set here keep whatever TVenda gives them, and
// EquivalentSale reads them as they are.
void FillSale(TVenda& venda) {
    venda.Total = 1234.56;
    venda.CodigoMoneda = "986";
    venda.Cotizacion = 1;
    // This date must agree with the fixed "fecha" text in EquivalentSale; a change to one needs
    // the other.
    venda.Fecha = monitor::EncodeDateTime(2022, 7, 29, 9, 55, 59);
    venda.DocumentoCliente = "12345678901";
    venda.DescuentoTotal = 12.5;
    venda.Numero = "123456";
    venda.CodigoCanalVenta = 1;
    auto& pago = venda.Pagos().Add();
    pago.CodigoTipoPago = 9;
    pago.CodigoMoneda = "986";
    pago.Importe = 1234.56;
    pago.Cotizacion = 1;
    for (int i = 0; i < kLines; ++i) {
        auto& line = venda.Detalles().Add();
        line.CodigoArticulo = std::to_string(1000 + i);
        line.CodigoBarras = "78910001" + std::to_string(10000 + i);
        // The description carries non-ASCII UTF-8 bytes, so both writers meet multibyte text on
        // every line.
        line.DescripcionArticulo = "Caf\xc3\xa9 Pil\xc3\xa3o 500g tradicional";
        // Quantities cycle 1, 2, 3; for i = 1: Cantidad 2, ImporteUnitario 13.34, Importe 13.34 *
        // 2 - 0.5 = 26.18.
        line.Cantidad = 1 + i % 3;
        line.ImporteUnitario = 12.34 + i;
        line.Importe = line.ImporteUnitario * line.Cantidad - 0.5;
        line.Descuento = 0.5;
        line.Recargo = 0;
    }
}

// The service reads an empty text as null.
nlohmann::json TextOrNull(const std::string& text) {
    // For example, Numero "123456" stays a string, while a payment's empty Bin becomes null.
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// The sale as it is posted: empty texts as null, the time at -0300.
nlohmann::json EquivalentSale(TVenda& venda) {
    // The date is written as fixed text rather than formatted from venda.Fecha, so the reference
    // dump does no date formatting of its own.
    nlohmann::json j = {{"total", venda.Total},
                        {"codigoMoneda", TextOrNull(venda.CodigoMoneda)},
                        {"cotizacion", venda.Cotizacion},
                        {"fecha", "2022-07-29T09:55:59.000-0300"},
                        {"documentoCliente", TextOrNull(venda.DocumentoCliente)},
                        {"descuentoTotal", venda.DescuentoTotal},
                        {"recargoTotal", venda.RecargoTotal},
                        {"cancelacion", venda.Cancelacion},
                        {"numero", TextOrNull(venda.Numero)},
                        {"codigoCanalVenta", venda.CodigoCanalVenta}};
    // The first push_back turns the missing "pagos" member into an array; with FillSale's single
    // payment it holds one object.
    for (const auto& p : venda.Pagos()) {
        j["pagos"].push_back({{"codigoTipoPago", p->CodigoTipoPago},
                              {"codigoMoneda", TextOrNull(p->CodigoMoneda)},
                              {"importe", p->Importe},
                              {"cotizacion", p->Cotizacion},
                              {"documentoCliente", TextOrNull(p->DocumentoCliente)},
                              {"bin", TextOrNull(p->Bin)},
                              {"ultimosDigitosTarjeta", TextOrNull(p->UltimosDigitosTarjeta)},
                              {"numeroAutorizacion", TextOrNull(p->NumeroAutorizacion)},
                              {"codigoTarjeta", TextOrNull(p->CodigoTarjeta)}});
    }
    for (const auto& l : venda.Detalles()) {
        j["detalles"].push_back({{"codigoArticulo", TextOrNull(l->CodigoArticulo)},
                                 {"codigoBarras", TextOrNull(l->CodigoBarras)},
                                 {"descripcionArticulo", TextOrNull(l->DescripcionArticulo)},
                                 {"cantidad", l->Cantidad},
                                 {"importeUnitario", l->ImporteUnitario},
                                 {"importe", l->Importe},
                                 {"descuento", l->Descuento},
                                 {"recargo", l->Recargo}});
    }
    return j;
}

// As the promotion import reads an answer: parsed once, straight into the page, with the
// checks of the members' types on the way.
void BM_ReadPromotionsPage(benchmark::State& state) {
    const std::string& text = PromotionsPage();
    // A fresh page each iteration, so every read fills an empty TPromocoes; DoNotOptimize on the
    // count keeps the read from being dropped.
    for (auto _ : state) {
        TPromocoes page;
        monitor::promotions::ReadAnswerBody(text, "bench", AnswerShape::PromotionsPage, page);
        benchmark::DoNotOptimize(page.Results().Count());
    }
    // Iterations times the page's size, so the three read cases report comparable bytes per
    // second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPromotionsPage)->Unit(benchmark::kMillisecond);

// As the import read an answer before: the response's parse, the indented text written from
// it, and that text parsed again into the page.
void BM_ReadPromotionsPage_AsBefore(benchmark::State& state) {
    const std::string& text = PromotionsPage();
    for (auto _ : state) {
        // Two parses and one write per iteration: the answer into a JsonValue, that value to
        // indented text, and SetAsJson reading the text again into the page.
        const std::optional<monitor::json::JsonValue> answer = monitor::json::Parse(text);
        const std::string indented = monitor::json::WriteIndented(*answer);
        TPromocoes page;
        page.SetAsJson(indented);
        benchmark::DoNotOptimize(page.Results().Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPromotionsPage_AsBefore)->Unit(benchmark::kMillisecond);

void BM_ReadPromotionsPage_NlohmannParse(benchmark::State& state) {
    const std::string& text = PromotionsPage();
    for (auto _ : state) {
        // The reference does only the parse into nlohmann's DOM, with no mapping into a page and
        // no type checks.
        nlohmann::json dom = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(dom.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadPromotionsPage_NlohmannParse)->Unit(benchmark::kMillisecond);

// The body as the sale's movement is posted.
void BM_WriteSale(benchmark::State& state) {
    // The sale is filled once outside the loop, so only MovementBody is timed.
    TVenda venda;
    FillSale(venda);
    for (auto _ : state) {
        std::string text = venda.MovementBody();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteSale)->Unit(benchmark::kMicrosecond);

void BM_WriteSale_NlohmannDump(benchmark::State& state) {
    TVenda venda;
    FillSale(venda);
    const nlohmann::json equivalent = EquivalentSale(venda);
    for (auto _ : state) {
        std::string text = equivalent.dump(-1, ' ', true);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteSale_NlohmannDump)->Unit(benchmark::kMicrosecond);

// The console report, then each case's CPU time over its reference's (the machine is shared).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    // Keeps each plain iteration run's adjusted CPU time under its name for Finalize; aggregate
    // rows such as means are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                // Read cases report in milliseconds and write cases in microseconds; each ratio
                // divides two cases of the same unit, so the unit cancels.
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
    }

    // Runs once after every benchmark, so the ratios print after the whole table.
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("BM_ReadPromotionsPage", "BM_ReadPromotionsPage_NlohmannParse", 2.0);
        Ratio("BM_ReadPromotionsPage_AsBefore", "BM_ReadPromotionsPage_NlohmannParse", 2.0);
        Ratio("BM_ReadPromotionsPage", "BM_ReadPromotionsPage_AsBefore", 1.0);
        Ratio("BM_WriteSale", "BM_WriteSale_NlohmannDump", 1.0);
    }

  private:
    void Ratio(const std::string& name, const std::string& reference, double target) {
        const auto a = times_.find(name);
        const auto b = times_.find(reference);
        // A case filtered out of the run, or a reference time of zero, prints no ratio rather than
        // dividing.
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        // For example 3.0 ms over 2.0 ms gives 1.50, within a 2.0 target, so no marker is printed.
        const double ratio = a->second / b->second;
        std::printf("%s / %s = %.2f (target at most %.1f)%s\n", name.c_str(), reference.c_str(),
                    ratio, target, ratio <= target ? "" : "  ** over target **");
    }

    std::map<std::string, double> times_;
};

}  // namespace

// Always returns 0: a ratio over its target is only printed, never turned into an exit status.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
