// The monitor on stores whose databases keep text in each encoding the stores use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_runner.h"
#include "common/cp1252.h"
#include "store/store_database.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::FreeLoopbackPort;
using testing::ReadFile;
using testing::RunningProgram;
using testing::TempDir;
using testing::TestDatabase;
using testing::WriteFile;

// A promotion whose title holds curly quotes and capitals with accents, as Scanntech sends it.
const std::string kPromotionPage =
    R"({"results":[{"id":9001,"titulo":"\u201cPROMO\u00c7\u00c3O\u201d FEIJ\u00c3O",)"
    R"("descripcion":"Leve 3","tipo":"LLEVA_PAGA","autor":{"descripcion":"Scanntech"},)"
    R"("vigenciaDesde":"2024-01-01T00:00:00.000-03:00",)"
    R"("vigenciaHasta":"2030-12-31T23:59:59.000-03:00","limitePromocionesPorTicket":5,)"
    R"("detalles":{"condiciones":{"items":[{"articulos":[{"codigoBarras":"7891000100103",)"
    R"("nombre":"Feijao"}],"cantidad":3}]},"beneficios":{"items":[]},"paga":2}}],"total":1})";

struct EncodingCase {
    const char* encoding;
    /** The promotion's title as the point-of-sale reads it back (Windows-1252 bytes): what
     *  the database could not hold is '?'. */
    std::string title;
};

// The point-of-sale writes its text in Windows-1252: a SQL_ASCII database holds those bytes
// unchecked, the others convert them. LATIN1 has no curly quotes. Another encoding (LATIN9
// here) is converted by the server, and text it refuses goes again fitted to ASCII.
const EncodingCase kCases[] = {
    {"SQL_ASCII", "\x93PROMO\xC7\xC3O\x94 FEIJ\xC3O"},
    {"WIN1252", "\x93PROMO\xC7\xC3O\x94 FEIJ\xC3O"},
    {"LATIN1", "?PROMO\xC7\xC3O? FEIJ\xC3O"},
    {"UTF8", "\x93PROMO\xC7\xC3O\x94 FEIJ\xC3O"},
    {"LATIN9", "?PROMO??O? FEIJ?O"},
};

TEST(StoreEncodings, EveryStoreDatabaseEncodingReadsAndWritesTheRightCharacters) {
    for (const EncodingCase& c : kCases) {
        SCOPED_TRACE(c.encoding);
        TestDatabase database(TestDatabase::Encoded{c.encoding});
        database.PointOfSaleExec(
            "update emitente set razaosocial = 'MERCADO BOM PREÇO LTDA';"
            "update produto set descricao = 'FEIJÃO PRETO 1kg' where codproduto = 102");
        // The fixture itself: the bytes are where the point-of-sale puts them.
        ASSERT_EQ(database.PointOfSaleScalar("select razaosocial from emitente"),
                  "MERCADO BOM PRE\xC7O LTDA");

        TempDir monitorDir;
        TempDir sandboxDir;
        database.WriteSettingsFile(monitorDir.Path());
        const int port = FreeLoopbackPort();
        database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:" +
                      std::to_string(port) + "'");
        WriteFile(sandboxDir / "promociones-ACEPTADA.json", kPromotionPage);

        // The monitor starts and reads the company name right.
        {
            testing::FakeClock clock;
            testing::RecordingNotices notices;
            ErrorLog log(monitorDir.Path(), "scanntech-monitor", clock, notices);
            StoreDatabase store(monitorDir.Path(), log, notices);
            ASSERT_TRUE(store.ConectarBanco()) << store.FailureReason();
            EXPECT_EQ(store.RazaoSocial(), "MERCADO BOM PREÇO LTDA");
        }

        RunningProgram sandbox(
            MONITOR_SANDBOX, {"--port", std::to_string(port), "--data", sandboxDir.Path().string()},
            sandboxDir.Path().string());
        ASSERT_TRUE(sandbox.WaitFor("listening")) << sandbox.output;
        RunningProgram monitorProgram(MONITOR_SERVICE_PROGRAM,
                                      {"--once", "--dir", monitorDir.Path().string()});
        ASSERT_EQ(monitorProgram.Wait(std::chrono::seconds(120)), 0) << monitorProgram.output;
        EXPECT_FALSE(std::filesystem::exists(monitorDir / "scanntech-monitor.log"))
            << ReadFile(monitorDir / "scanntech-monitor.log");

        // Every pending sale sent, the one with FEIJÃO and those behind it, the JSON in ASCII.
        EXPECT_EQ(database.Scalar("select string_agg(codvenda::text, ',' order by codvenda) "
                                  "from venda where scanntech_enviado"),
                  "1001,1002,1003,1004,1005,1006,1014");
        const std::string received = ReadFile(sandboxDir / "movimientos.jsonl");
        EXPECT_NE(received.find(R"("descripcionArticulo":"FEIJ\u00C3O PRETO 1kg")"),
                  std::string::npos)
            << received;
        for (char ch : received) {
            ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << received;
        }

        // The promotion's title as the point-of-sale reads it.
        EXPECT_EQ(
            database.PointOfSaleScalar("select titulo from promocaoscanntech where id = 9001"),
            c.title);
        EXPECT_EQ(database.Scalar("select count(*) from logst where codigoresposta <> 200"), "0");
    }
}

}  // namespace
}  // namespace monitor
