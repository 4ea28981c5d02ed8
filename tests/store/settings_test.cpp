#include "store/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "db/connection.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(SettingsFile, ReadsEachKeyFromItsOwnSection) {
    struct Case {
        const char* name;
        std::string content;  // nullptr-like: "<none>" means no file
        DatabaseSettings expected;
    } cases[] = {
        {"no file", "<none>", {}},
        {"empty file", "", {}},
        {"all keys",
         "[bd]\r\nhost=10.0.0.5\r\nnome=loja\r\n[dadosbanco]\r\nlogin=caixa\r\nsenha=s3\r\nporta="
         "5433\r\n",
         {"10.0.0.5", "loja", "caixa", "s3", "5433"}},
        {"present but empty keys give empty texts",
         "[bd]\nhost=\n[dadosbanco]\nporta=\nsenha=\n",
         {"", "tarvelo", "postgres", "", ""}},
        {"keys in the wrong section are not read",
         "[dadosbanco]\nhost=x\nnome=y\n[bd]\nporta=1\n",
         {}},
        {"case of names does not matter, first occurrence wins",
         "[BD]\nHOST=a\nhost=b\n[DadosBanco]\nPorta=7\n",
         {"a", "tarvelo", "postgres", "K72PARVINE38", "7"}},
        {"no newline at the end",
         "[bd]\nnome=semfim",
         {"127.0.0.1", "semfim", "postgres", "K72PARVINE38", "5432"}},
        {"bytes that are not UTF-8 are Windows-1252",
         std::string("[bd]\nnome=\xff\xfe\x01x\n[\x80]\nz", 20),
         {"127.0.0.1", "\xC3\xBF\xC3\xBE\x01x", "postgres", "K72PARVINE38", "5432"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content != "<none>") WriteFile(dir / "arquivo.ini", c.content);
        const DatabaseSettings s = ReadDatabaseSettings(dir / "arquivo.ini");
        EXPECT_EQ(s.host, c.expected.host);
        EXPECT_EQ(s.nome, c.expected.nome);
        EXPECT_EQ(s.login, c.expected.login);
        EXPECT_EQ(s.senha, c.expected.senha);
        EXPECT_EQ(s.porta, c.expected.porta);
    }
}

/** `utf8` as UTF-16 with its byte order mark, as Notepad saves "Unicode" files. */
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        NextUtf8CodePoint(utf8, i, cp);
        auto unit = [&](char32_t u) {
            const char hi = static_cast<char>(u >> 8);
            const char lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Windows keeps a ';' inside a value: only a line that begins with one is a comment. Notepad
// saves in Windows-1252 ("ANSI"), UTF-8 with or without its mark, or UTF-16 ("Unicode").
TEST(SettingsFile, ReadsTheFileAsWindowsWritesIt) {
    const std::string body =
        "; loja 12\r\n[bd]\r\nnome=loja ;centro\r\n  ; um comentário\r\n[dadosbanco]\r\n"
        "senha = P\xC3\xA3o ;\xC3\xA7\xF0\x9F\x98\x80 \r\n";
    const DatabaseSettings expected{"127.0.0.1", "loja ;centro", "postgres",
                                    "P\xC3\xA3o ;\xC3\xA7\xF0\x9F\x98\x80", "5432"};
    struct Case {
        const char* name;
        std::string content;
        std::string senha;
    } cases[] = {
        {"UTF-8", body, expected.senha},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + body, expected.senha},
        {"UTF-16 little-endian", Utf16(body, false), expected.senha},
        {"UTF-16 big-endian", Utf16(body, true), expected.senha},
        // The emoji has no place in the code page.
        {"Windows-1252", Utf8ToCp1252(body), "P\xC3\xA3o ;\xC3\xA7?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "arquivo.ini", c.content);
        const DatabaseSettings s = ReadDatabaseSettings(dir / "arquivo.ini");
        EXPECT_EQ(s.nome, expected.nome);
        EXPECT_EQ(s.senha, c.senha);
        EXPECT_EQ(s.porta, expected.porta);
        const SettingsFileReport report = CheckSettingsFile(dir / "arquivo.ini");
        EXPECT_EQ(report.unusable, "");
        EXPECT_TRUE(report.hints.empty()) << report.hints.front();
    }
}

// A role whose password only works when the file is read right, connected for real.
TEST(SettingsFile, APasswordWithASemicolonOrAccentsConnectsWhateverTheFilesEncoding) {
    testing::TestDatabase database;
    const std::string role = "ini_role_" + database.Name();
    const std::string password = "P\xC3\xA3o ;\xC3\xA7";  // "Pão ;ç"
    testing::AdminExec("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    const std::string body = "[bd]\r\nhost=" + testing::TestDatabase::Host() +
                             "\r\nnome=" + database.Name() + "\r\n[dadosbanco]\r\nlogin=" + role +
                             "\r\nsenha=" + password +
                             "\r\nporta=" + std::to_string(testing::TestDatabase::Port()) + "\r\n";
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"UTF-8", body},
        {"Windows-1252", Utf8ToCp1252(body)},
        {"UTF-16 little-endian", Utf16(body, false)},
        {"UTF-16 big-endian", Utf16(body, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "arquivo.ini", c.content);
        const DatabaseSettings s = ReadDatabaseSettings(dir / "arquivo.ini");
        db::Connection conn;
        conn.Params() = {s.host, ParsePort(s.porta), s.nome, s.login, s.senha, ""};
        EXPECT_NO_THROW(conn.Open());
        EXPECT_NE(conn.BackendPid(), 0);
    }
    testing::AdminExec("DROP ROLE " + role);
}

TEST(SettingsFile, AHugeValueIsReadWithoutCrashing) {
    TempDir dir;
    WriteFile(dir / "arquivo.ini",
              "[bd]\nnome=" + std::string(1'000'000, 'x') + "\n[dadosbanco]\nporta=6000\n");
    const DatabaseSettings s = ReadDatabaseSettings(dir / "arquivo.ini");
    EXPECT_EQ(s.porta, "6000");
}

TEST(SettingsFile, PortMustBeADecimalIntegerThatIsATcpPort) {
    for (const auto& [text, port] : {std::pair{"5432", 5432}, std::pair{"1", 1},
                                     std::pair{"65535", 65535}, std::pair{"+80", 80}}) {
        EXPECT_EQ(ParsePort(text), port) << text;
    }
    for (const char* bad :
         {"", "abc", "54 32", "5432x", "99999999999", "0", "-1", "65536", "70000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParsePort(bad), std::invalid_argument);
    }
}

// What the reader passes over is said, for the person mending the file; the password is not
// repeated.
TEST(SettingsFile, SaysWhatItCouldNotUseOrPassedOver) {
    TempDir dir;
    const std::string file = (dir / "arquivo.ini").string();
    struct Case {
        const char* name;
        std::string content;  // "<none>": no file; "<folder>": a folder in its place
        std::string unusable;
        std::vector<std::string> hints;
    } cases[] = {
        {"no file", "<none>", messages::SettingsFileMissing(file), {}},
        {"a folder in its place", "<folder>", messages::SettingsFileIsFolder(file), {}},
        {"every key in its section, names in any case",
         "; the store\r\n[BD]\r\nHost=a\r\nnome=b\r\n[DadosBanco]\r\nPorta=1\r\nsenha=x\r\n",
         "",
         {}},
        {"a key before any section",
         "porta=5433\n[dadosbanco]\nlogin=x\n",
         "",
         {messages::KeyBeforeSection("porta=5433", file, "dadosbanco")}},
        {"a key in the other section",
         "[bd]\nporta=5433\nhost=h\n[dadosbanco]\nnome=loja\n",
         "",
         {messages::KeyInOtherSection("porta=5433", "bd", file, "dadosbanco"),
          messages::KeyInOtherSection("nome=loja", "dadosbanco", file, "bd")}},
        {"an unknown section, said once",
         "[Dados]\nporta=5433\nlogin=x\n[dados]\nnome=y\n",
         "",
         {messages::SectionNotRead("Dados", file)}},
        {"the password is not repeated",
         "senha=segredo\n",
         "",
         {messages::KeyBeforeSection("senha=***", file, "dadosbanco")}},
        {"an unreadable line comes first",
         "nome=x\n[dadosbanco]\nlogin=y\n[bd\n",
         "",
         {messages::SettingsLineUnreadable(4, file, "[bd"),
          messages::KeyBeforeSection("nome=x", file, "bd")}},
        {"nothing read beside a line that cannot be read",
         "nome=x\n[bd\n",
         messages::SettingsLineUnreadable(2, file, "[bd") + messages::kNoSettingRead,
         {messages::KeyBeforeSection("nome=x", file, "bd")}},
        {"many are cut short",
         "a=1\nb=2\nc=3\nd=4\ne=5\nf=6\ng=7\n",
         "",
         {messages::KeyBeforeSection("a=1", file, nullptr),
          messages::KeyBeforeSection("b=2", file, nullptr),
          messages::KeyBeforeSection("c=3", file, nullptr),
          messages::KeyBeforeSection("d=4", file, nullptr),
          messages::KeyBeforeSection("e=5", file, nullptr), messages::MoreKeysNotRead(2, file)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "arquivo.ini");
        if (c.content == "<folder>") {
            std::filesystem::create_directory(dir / "arquivo.ini");
        } else if (c.content != "<none>") {
            WriteFile(dir / "arquivo.ini", c.content);
        }
        const SettingsFileReport report = CheckSettingsFile(dir / "arquivo.ini");
        EXPECT_EQ(report.unusable, c.unusable);
        EXPECT_EQ(report.hints, c.hints);
    }
}

// The reason beneath the connection alert (and in --status), and whether trying again could
// help: only a file that cannot be used or a bad value stops the retries.
TEST(SettingsFile, AFailedConnectionIsExplainedFromTheFile) {
    TempDir dir;
    const std::string file = (dir / "arquivo.ini").string();
    const std::string raw = "connection to server failed: Connection refused";
    // libpq's words beneath what to do about them.
    const auto refused = [&](const std::string& server) {
        return messages::WithRawDetail(messages::ServerSilent(server, file), raw);
    };
    struct Case {
        const char* name;
        std::string content;  // "<none>": no file
        std::string reason;
        bool configuration;
    } cases[] = {
        {"a good file: the server's words", "[dadosbanco]\nporta=5433\n", refused("127.0.0.1:5433"),
         false},
        {"no file", "<none>",
         messages::SettingsFileMissing(file) + "\n" + refused("127.0.0.1:5432"), true},
        {"porta not a number", "[dadosbanco]\nporta=abc\n", messages::PortNotANumber("abc", file),
         true},
        {"porta out of range, and a key passed over", "[dadosbanco]\nporta=70000\nhost=x\n",
         messages::PortNotANumber("70000", file) + "\n" +
             messages::KeyInOtherSection("host=x", "dadosbanco", file, "bd"),
         true},
        {"porta empty", "[dadosbanco]\nporta=\n", messages::PortNotANumber("", file), true},
        {"an unreadable line with good values", "[dadosbanco]\nporta=5433\n\x01garbage\n",
         messages::SettingsLineUnreadable(3, file, "\\x01garbage") + "\n" +
             refused("127.0.0.1:5433"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "arquivo.ini");
        if (c.content != "<none>") WriteFile(dir / "arquivo.ini", c.content);
        const ConnectionFailure failure = DescribeConnectionFailure(
            dir / "arquivo.ini", ReadDatabaseSettings(dir / "arquivo.ini"), raw);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.configurationError, c.configuration);
    }
}

// libpq's and the server's words (English, or Portuguese with lc_messages in Portuguese) become
// what the person at the store has to fix; the words themselves stay beneath.
TEST(SettingsFile, ConnectionErrorsSayWhatToFix) {
    TempDir dir;
    const std::string file = (dir / "arquivo.ini").string();
    WriteFile(dir / "arquivo.ini", "[bd]\nhost=loja\nnome=mercado\n[dadosbanco]\nporta=5433\n");
    const DatabaseSettings settings = ReadDatabaseSettings(dir / "arquivo.ini");
    struct Case {
        std::string message;
        std::string reason;
    } cases[] = {
        {"connection to server at \"loja\" (10.0.0.5), port 5433 failed: FATAL:  password "
         "authentication failed for user \"caixa\"",
         messages::PasswordRefused("caixa", file)},
        {"FATAL:  autenticação do tipo senha falhou para o usuário \"caixa\"",
         messages::PasswordRefused("caixa", file)},
        {"connection to server at \"loja\", port 5433 failed: fe_sendauth: no password supplied",
         messages::PasswordRefused("caixa", file)},
        {"FATAL:  role \"caixa\" does not exist", messages::UserUnknown("caixa", file)},
        {"FATAL:  database \"mercado\" does not exist",
         messages::DatabaseMissing("mercado", "loja:5433", file)},
        {"FATAL:  banco de dados \"mercado\" não existe",
         messages::DatabaseMissing("mercado", "loja:5433", file)},
        {"FATAL:  no pg_hba.conf entry for host \"10.0.0.9\", user \"caixa\", database "
         "\"mercado\", no encryption",
         messages::AccessNotAllowed("caixa", "mercado")},
        {"FATAL:  sorry, too many clients already", messages::TooManyConnections("loja:5433")},
        {"could not translate host name \"loja\" to address: Name or service not known",
         messages::HostUnknown("loja", file)},
        {"connection to server at \"loja\" (10.0.0.5), port 5433 failed: Connection refused",
         messages::ServerSilent("loja:5433", file)},
        {"timeout expired", messages::ServerSilent("loja:5433", file)},
        {"SSL SYSCALL error: EOF detected", messages::kConnectionFailedOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ExplainConnectionError(dir / "arquivo.ini", settings, "caixa", c.message),
                  c.reason + "\n" + messages::kRawDetail + c.message);
    }
}

}  // namespace
}  // namespace monitor
