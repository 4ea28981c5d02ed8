/*
 * Tests StoreDatabase::ConectarBanco against a private test database. Each test starts with a
 * company table of two rows, a Scanntech settings row and an arquivo.ini in a temporary folder
 * that points at that database. After connecting, a test checks the header values that were read,
 * the progress and alert notices that were recorded, the sessions left open on the server, and the
 * error log. The fixture's ErrorLog and StoreDatabase share the folder, the fake clock and the
 * recorded notices, so one ConectarBanco call can be checked both from what a person would see and
 * from what was logged.
 */
#include "store/store_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::FakeClock;
using testing::ReadFile;
using testing::RecordingNotices;
using testing::TempDir;
using testing::TestDatabase;
using testing::WriteFile;

class ConectarBanco : public ::testing::Test {
  protected:
    ConectarBanco() {
        // Two company rows are inserted, and the header is expected to come from the first. The
        // config row supplies the 15 that the framework's Scanntech query must read back.
        database.Exec(
            "insert into emitente (razaosocial, cnpjcpf) values ('Mercado Bom Preço', "
            "'12.345.678/0001-90'), ('Segunda', '2');"
            "insert into config_scanntech (minutosentreconsultapromocao) values (15);");
        // store is built before this file exists, so the settings have to be read when
        // ConectarBanco runs rather than at construction.
        database.WriteSettingsFile(dir.Path());
    }

    // The log is written in Windows-1252, so it is converted before being compared with the UTF-8
    // literals in these tests.
    std::string Log() const { return Cp1252ToUtf8(ReadFile(log.LogFile())); }
    // Returns a single element: the sorted, comma-joined values of the column for every other
    // session on the test database. An empty name sorts first, so two sessions, one unnamed and
    // one named TarveloRetaguarda, give ",TarveloRetaguarda".
    std::vector<std::string> Sessions(const std::string& column) const {
        return {database.Scalar("select string_agg(" + column + ", ',' order by " + column +
                                ") from pg_stat_activity where datname = '" + database.Name() +
                                "' and pid <> pg_backend_pid()")};
    }

    TestDatabase database;
    TempDir dir;
    FakeClock clock;
    RecordingNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
};

TEST_F(ConectarBanco, OpensBothConnectionsAndReadsTheCompanyHeader) {
    ASSERT_TRUE(store.ConectarBanco());
    EXPECT_EQ(store.RazaoSocial(), "Mercado Bom Preço");
    EXPECT_EQ(store.Cnpj(), "12.345.678/0001-90");
    EXPECT_EQ(notices.events, (std::vector<std::string>{"progress shown",
                                                        "progress: Conectando ao banco de dados...",
                                                        "progress closed"}));
    EXPECT_EQ(store.DM1()->QConfigScannTech.Field("minutosentreconsultapromocao").AsInteger(), 15);
    EXPECT_EQ(Sessions("application_name")[0], ",TarveloRetaguarda");
    // A successful connection writes nothing, so the log file is never created.
    EXPECT_FALSE(std::filesystem::exists(log.LogFile()));
}

TEST_F(ConectarBanco, TheFrameworkConnectionAlwaysLogsInAsPostgres) {
    database.Exec("drop role if exists caixa_loja; create role caixa_loja login password '" +
                  TestDatabase::Password() +
                  "'; grant select on all tables in schema public to caixa_loja");
    std::string ini = ReadFile(dir / "arquivo.ini");
    // 14 is the length of "login=postgres", so only that value is swapped and the rest of the line
    // stays.
    ini.replace(ini.find("login=postgres"), 14, "login=caixa_loja");
    WriteFile(dir / "arquivo.ini", ini);

    ASSERT_TRUE(store.ConectarBanco());
    // One session uses the login from the settings file and the other uses postgres; sorting puts
    // caixa_loja first.
    EXPECT_EQ(Sessions("usename")[0], "caixa_loja,postgres");
    EXPECT_EQ(store.DBPostgres().Params().user, "postgres");
    // Closed before the role and everything it owns are dropped at the end of the test.
    store.DM1()->ZConnection1.Close();
    database.Exec("drop owned by caixa_loja; drop role caixa_loja");
}

TEST_F(ConectarBanco, ReconnectingReusesTheFrameworkModuleAndRereadsTheHeader) {
    ASSERT_TRUE(store.ConectarBanco());
    TDMConexao* first = store.DMConexao();
    database.Exec("delete from emitente");
    ASSERT_TRUE(store.ConectarBanco());
    // The same module pointer is handed back, yet the header is read again. With the company table
    // emptied, both fields come back empty.
    EXPECT_EQ(store.DMConexao(), first);
    EXPECT_EQ(store.RazaoSocial(), "");
    EXPECT_EQ(store.Cnpj(), "");
}

TEST_F(ConectarBanco, FailuresAreLoggedAndAlerted) {
    // One failure scenario: how arquivo.ini or the schema is broken, and the fragments expected in
    // the log and in the alert.
    struct Case {
        const char* name;
        std::string iniChange;  // replaces the porta line
        std::string sql;        // run before connecting
        std::string logged;     // part of the logged message
        std::string shown;      // part of the reason beneath the alert's first line
        bool configuration;     // a mistake in the settings file
    } cases[] = {
        {"empty port", "porta=", "", messages::NotAnInteger(""), "porta= em [dadosbanco] de ",
         true},
        {"non-numeric port", "porta=54a", "", messages::NotAnInteger("54a"),
         "porta=54a em [dadosbanco] de ", true},
        {"port out of range", "porta=70000", "", messages::NotAPort("70000"),
         "porta=70000 em [dadosbanco] de ", true},
        {"port zero", "porta=0", "", messages::NotAPort("0"), "porta=0 em [dadosbanco] de ", true},
        {"negative port", "porta=-1", "", messages::NotAPort("-1"), "porta=-1 em [dadosbanco] de ",
         true},
        {"refused connection", "porta=1", "", "Connection refused", "Connection refused", false},
        // The line is said, but the values are good and the server is merely down.
        {"refused connection after a line that cannot be read", "porta=1\r\nno equals sign", "",
         "Connection refused", "do arquivo de configurações ", false},
        {"missing company table", "", "drop table emitente cascade", "\"emitente\" does not exist",
         "\"emitente\" does not exist", false},
        {"missing schedule column", "",
         "alter table config_scanntech drop column dataproximaconsultapromocao",
         "dataproximaconsultapromocao", "dataproximaconsultapromocao", false},
    };
    // Each case gets its own database, folder, notices and log, so no change or alert leaks into
    // the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        TempDir folder;
        db.WriteSettingsFile(folder.Path());
        if (!c.iniChange.empty()) {
            std::string ini = ReadFile(folder / "arquivo.ini");
            const auto at = ini.find("porta=");
            // Only the text up to the next CRLF is replaced, so the original line ending stays.
            // "porta=1\r\nno equals sign" therefore adds one extra line to the file.
            ini.replace(at, ini.find("\r\n", at) - at, c.iniChange);
            WriteFile(folder / "arquivo.ini", ini);
        }
        if (!c.sql.empty()) db.Exec(c.sql);
        RecordingNotices seen;
        ErrorLog errors(folder.Path(), "scanntech-monitor", clock, seen);
        StoreDatabase s(folder.Path(), errors, seen);

        EXPECT_FALSE(s.ConectarBanco());
        // A missing company table also fails the framework's own queries, which alert first.
        ASSERT_FALSE(seen.alerts.empty());
        // The last alert is taken because earlier alerts may come from the framework's own failing
        // queries.
        const std::string& alert = seen.alerts.back().text;
        EXPECT_TRUE(
            alert.starts_with("Não foi possível estabelecer conexão com o Banco de dados!\n"))
            << alert;
        EXPECT_NE(alert.find(c.shown), std::string::npos) << alert;
        // True only for the five port cases; a refused or broken server is not counted as a
        // settings mistake.
        EXPECT_EQ(s.ConfigurationError(), c.configuration);
        EXPECT_EQ(seen.alerts.back().kind, TTipoAlerta::TAPressioneESC);
        // The last event is the alert itself, so the one just before it shows that the progress
        // window was closed first.
        EXPECT_EQ(seen.events.at(seen.events.size() - 2), "progress closed")
            << "closed before the alert";
        const std::string text = Cp1252ToUtf8(ReadFile(errors.LogFile()));
        EXPECT_NE(text.find("Função      : ConectarBanco\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

TEST_F(ConectarBanco, AFrameworkFailureIsShownButTheConnectionStillCounts) {
    // Only the framework's own query depends on this table, so the company header still loads and
    // ConectarBanco still returns true.
    database.Exec("drop table funcionario");
    ASSERT_TRUE(store.ConectarBanco());
    EXPECT_EQ(store.RazaoSocial(), "Mercado Bom Preço");
    ASSERT_EQ(notices.alerts.size(), 1u);
    EXPECT_NE(notices.alerts[0].text.find("\"funcionario\" does not exist"), std::string::npos);
    const std::string text = Log();
    EXPECT_NE(text.find("Modulo      : ConexaoBanco\r\n"), std::string::npos);
    EXPECT_NE(text.find("Função      : AtivarDB\r\n"), std::string::npos);
}

TEST_F(ConectarBanco, NoSettingsFileUsesTheDefaults) {
    std::filesystem::remove(dir / "arquivo.ini");
    // Nothing listens on the default port here, so the attempt shows where it went.
    EXPECT_FALSE(store.ConectarBanco());
    // These values come from the defaults, because no settings file remains.
    EXPECT_EQ(store.DM1()->ZConnection1.Params().host, "127.0.0.1");
    EXPECT_EQ(store.DM1()->ZConnection1.Params().port, 5432);
    EXPECT_EQ(store.DM1()->ZConnection1.Params().database, "tarvelo");
    EXPECT_EQ(store.DM1()->ZConnection1.Params().user, "postgres");
    EXPECT_EQ(store.DM1()->ZConnection1.Params().password, "K72PARVINE38");
}

}  // namespace
}  // namespace monitor
