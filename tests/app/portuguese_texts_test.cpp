// No English sentence reaches a person: every text of the catalogue, and what the service says in
// real runs (its lines around a check, --status, --help, the reason under a connection alert).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_runner.h"
#include "common/messages_pt.h"
#include "notices/error_log.h"
#include "sandbox/sandbox_server.h"
#include "store/store_database.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::RunProgram;
using testing::RunResult;
using testing::TempDir;
using testing::TestDatabase;

/** Common English words that have no Portuguese look-alike ("a", "as", "do", "no" and "status"
 *  are Portuguese too, so they are not here). */
const std::set<std::string> kEnglish = {
    "the",      "and",      "not",      "is",         "are",     "was",        "were",
    "does",     "did",      "has",      "have",       "had",     "fail",       "fails",
    "failed",   "check",    "checks",   "sale",       "sales",   "cannot",     "could",
    "would",    "should",   "with",     "from",       "this",    "that",       "which",
    "there",    "none",     "error",    "next",       "last",    "of",         "to",
    "for",      "at",       "on",       "in",         "by",      "it",         "its",
    "be",       "been",     "yet",      "than",       "when",    "while",      "only",
    "every",    "any",      "answer",   "answered",   "refused", "missing",    "exist",
    "exists",   "database", "settings", "file",       "found",   "server",     "healthy",
    "degraded", "pending",  "exchange", "exchanges",  "started", "ended",      "running",
    "unknown",  "reach",    "read",     "written",    "please",  "you",        "your",
    "or",       "but",      "after",    "before",     "because", "connection", "password",
    "user",     "run",      "stop",     "stopped",    "show",    "folder",     "more",
    "such",     "usage",    "service",  "monitoring", "waiting", "sent",       "without",
};

/** The English words of `text`, a person's text. What follows the raw-detail mark on a line is
 *  a library's own words and is passed over; so are names: options (--once), files, keys and
 *  columns (arquivo.ini, config_scanntech), sections ([bd]) and paths. */
std::vector<std::string> EnglishIn(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const std::size_t raw = line.find(messages::kRawDetail); raw != std::string::npos) {
            line.resize(raw);
        }
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word.starts_with("--") || word.starts_with("[") ||
                word.find_first_of("_/\\=@") != std::string::npos) {
                continue;
            }
            // A dot inside a word makes it a name (arquivo.ini, pg_hba.conf, 127.0.0.1).
            while (!word.empty() && std::ispunct(static_cast<unsigned char>(word.back()))) {
                word.pop_back();
            }
            if (word.find('.') != std::string::npos) continue;
            std::string plain;
            for (const char c : word) {
                // Bytes of accented letters (UTF-8) are letters too: "até" is not "at".
                if (std::isalpha(static_cast<unsigned char>(c)) ||
                    static_cast<unsigned char>(c) >= 0x80) {
                    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                } else if (!plain.empty()) {
                    break;
                }
            }
            if (kEnglish.contains(plain)) found.push_back(plain);
        }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

#define EXPECT_PORTUGUESE(text) EXPECT_EQ(Joined(EnglishIn(text)), "") << "English in:\n" << (text)

struct Literal {
    int line;
    std::string text;
};

/** The text literals of a C++ source, adjacent ones joined as the compiler joins them;
 *  comments and #include lines are passed over. */
std::vector<Literal> LiteralsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Literal> out;
    bool joinable = false;  // only blanks since the last literal
    int line = 1;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c == '\n') ++line;
        if (src.compare(i, 2, "//") == 0 || src.compare(i, 8, "#include") == 0) {
            i = src.find('\n', i) - 1;
            continue;
        }
        if (src.compare(i, 2, "/*") == 0) {
            const std::size_t end = src.find("*/", i);
            for (std::size_t j = i; j < end; ++j) line += src[j] == '\n';
            i = end + 1;
            joinable = false;
            continue;
        }
        if (c == '\'') {  // a character literal, such as '"'
            i = src.find('\'', i + 1 + (src[i + 1] == '\\' ? 1 : 0));
            joinable = false;
            continue;
        }
        if (c != '"') {
            if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
            continue;
        }
        std::string text;
        for (++i; i < src.size() && src[i] != '"'; ++i) {
            if (src[i] == '\\' && i + 1 < src.size()) {
                const char e = src[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += src[i];
            }
        }
        if (joinable && !out.empty()) {
            out.back().text += text;
        } else {
            out.push_back({line, text});
        }
        joinable = true;
    }
    return out;
}

// The catalogue holds every text a person reads; whatever text is added to it later is read
// here too, so English cannot come in through it.
TEST(PortugueseTexts, TheCatalogueHasNoEnglish) {
    const char* source = std::getenv("MONITOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "set by the test command";
    std::size_t seen = 0;
    for (const char* name : {"messages_pt.h", "messages_pt.cpp"}) {
        const std::filesystem::path file = std::filesystem::path(source) / "src/common" / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        for (const Literal& l : LiteralsOf(file)) {
            ++seen;
            EXPECT_EQ(Joined(EnglishIn(l.text)), "") << name << ":" << l.line << ": " << l.text;
        }
    }
    EXPECT_GT(seen, 100u) << "the catalogue was read";
}

// The checker itself: English is caught, Portuguese and names pass, raw words beneath are kept
// out of it.
TEST(PortugueseTexts, TheCheckerTellsEnglishFromNamesAndRawText) {
    EXPECT_EQ(Joined(EnglishIn("The settings file does not exist.")),
              "the, settings, file, does, not, exist");
    EXPECT_EQ(Joined(EnglishIn("check ended: sales sent 7 (+4)")), "check, ended, sales, sent");
    EXPECT_EQ(Joined(EnglishIn("O servidor não responde: confira host em [bd] de "
                               "/srv/loja/arquivo.ini e --dir.\n" +
                               std::string(messages::kRawDetail) +
                               "connection to server failed: Connection refused")),
              "");
    EXPECT_EQ(Joined(EnglishIn("a=1 em [dadosbanco] de config_scanntech, pg_hba.conf")), "");
    // libpq's hint on a line of its own stays under the mark.
    EXPECT_EQ(Joined(EnglishIn(messages::WithRawDetail(
                  "O servidor não responde.",
                  "port 5432 failed: Connection refused\n\tIs the server running on that host?"))),
              "");
}

/** A store whose Scanntech refuses the credentials: the check runs, fails on every request and
 *  says so in the alert, the error log's mirror and its summary. */
class ServiceOutput : public ::testing::Test {
  protected:
    ServiceOutput() {
        service.SetFallback([](const sandbox::ReceivedRequest&) {
            return sandbox::Reply::Json(401, R"({"message":"Unauthorized"})");
        });
        database.Exec("update config_scanntech set urlbase = '" + service.BaseUrl() + "'");
        database.WriteSettingsFile(dir.Path());
    }

    sandbox::SandboxServer service;
    TestDatabase database{true};
    TempDir dir;
};

TEST_F(ServiceOutput, ACheckAndTheStatusAfterItArePortuguese) {
    const RunResult once =
        RunProgram(MONITOR_SERVICE_PROGRAM, "--once --dir " + dir.Path().string());
    EXPECT_EQ(once.status, 0) << once.output;
    ASSERT_NE(once.output.find(std::string(messages::kCheckEnded) + ": "), std::string::npos)
        << once.output;
    ASSERT_NE(once.output.find(messages::kCredentialsRefusedShort), std::string::npos)
        << once.output;
    EXPECT_PORTUGUESE(once.output);

    for (const char* args : {"--status --dir ", "--status --json --dir "}) {
        SCOPED_TRACE(args);
        const RunResult status = RunProgram(MONITOR_SERVICE_PROGRAM, args + dir.Path().string());
        EXPECT_EQ(status.status, 2) << status.output;
        // The JSON's member names and states are for programs; its reason is for a person.
        if (std::string(args).find("--json") == std::string::npos) {
            EXPECT_PORTUGUESE(status.output);
        } else {
            EXPECT_NE(status.output.find("\"state\": \"degraded\""), std::string::npos);
        }
    }
}

TEST(PortugueseTexts, HelpIsPortuguese) {
    std::vector<std::string> programs{MONITOR_SERVICE_PROGRAM};
#ifdef MONITOR_WITH_GUI
    programs.push_back(MONITOR_PROGRAM);
#endif
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const RunResult help = RunProgram(program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_PORTUGUESE(help.output);
        const RunResult bad = RunProgram(program, "--bogus");
        EXPECT_EQ(bad.status, 2);
        EXPECT_PORTUGUESE(bad.output);
    }
}

// A password the server refuses: the alert says in Portuguese which setting to fix, and keeps
// libpq's own words beneath for whoever looks after the server; --status says the same.
TEST(PortugueseTexts, ARefusedPasswordIsExplained) {
    TestDatabase database;
    TempDir dir;
    database.WriteSettingsFile(dir.Path());
    std::string ini;
    {
        std::ifstream in(dir / "arquivo.ini", std::ios::binary);
        ini.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = ini.find("senha=");
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, ini.find_first_of("\r\n", at) - at, "senha=errada");
    testing::WriteFile(dir / "arquivo.ini", ini);

    testing::FakeClock clock;
    testing::RecordingNotices notices;
    ErrorLog log(dir.Path(), "scanntech-monitor", clock, notices);
    StoreDatabase store(dir.Path(), log, notices);
    ASSERT_FALSE(store.ConectarBanco());
    ASSERT_FALSE(notices.alerts.empty());
    const std::string& alert = notices.alerts.back().text;
    const std::string file = (dir / "arquivo.ini").string();
    EXPECT_NE(alert.find(messages::PasswordRefused("postgres", file) + "\n" + messages::kRawDetail),
              std::string::npos)
        << alert;
    EXPECT_NE(alert.find("password authentication failed"), std::string::npos)
        << "libpq's words kept: " << alert;
    EXPECT_PORTUGUESE(alert);

    const RunResult status =
        RunProgram(MONITOR_SERVICE_PROGRAM, "--status --dir " + dir.Path().string());
    EXPECT_EQ(status.status, 1) << status.output;
    EXPECT_NE(status.output.find(messages::PasswordRefused("postgres", file)), std::string::npos)
        << status.output;
    EXPECT_PORTUGUESE(status.output);
}

}  // namespace
}  // namespace monitor
