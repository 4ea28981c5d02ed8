#include "store/settings.h"

#include <ini.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/messages_pt.h"
#include "common/platform.h"
#include "common/text.h"

namespace monitor {
namespace {

struct Reader {
    DatabaseSettings settings;
    std::set<std::string> seen;

    void Take(const std::string& key, std::string& target, const char* value) {
        if (seen.insert(key).second) target = value;
    }
};

int OnValue(void* user, const char* section, const char* name, const char* value) {
    auto* r = static_cast<Reader*>(user);
    const std::string s = ToLowerAscii(section);
    const std::string k = ToLowerAscii(name);
    if (s == "bd" && k == "host") r->Take("bd.host", r->settings.host, value);
    if (s == "bd" && k == "nome") r->Take("bd.nome", r->settings.nome, value);
    if (s == "dadosbanco" && k == "login") r->Take("dadosbanco.login", r->settings.login, value);
    if (s == "dadosbanco" && k == "senha") r->Take("dadosbanco.senha", r->settings.senha, value);
    if (s == "dadosbanco" && k == "porta") r->Take("dadosbanco.porta", r->settings.porta, value);
    return 1;  // keep reading past lines the parser did not like
}

// The line or value as a person can read it back: bytes outside printable ASCII as \xNN, cut
// short.
std::string Shown(const std::string& text) {
    constexpr std::size_t kShown = 60;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (text.size() > kShown) out += "...";
    return out;
}

std::string LineOf(const std::filesystem::path& file, int number) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int i = 0; i < number && std::getline(in, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

/** The section each key the monitor reads belongs in. */
const char* SectionOf(const std::string& key) {
    if (key == "host" || key == "nome") return "bd";
    if (key == "login" || key == "senha" || key == "porta") return "dadosbanco";
    return nullptr;
}

/** Keys the reader passes over without a word: before any section, a known key in the other
 *  section, any key of a section the monitor does not know. */
struct PassedOver {
    static constexpr std::size_t kMost = 5;  // an alert stays readable

    std::string file;
    std::vector<std::string> hints;
    std::set<std::string> seen;
    int more = 0;
    int read = 0;  // keys taken from where they belong

    /** Adds the hint unless one of the same `kind` (the hint itself, or the section) is in. */
    void Add(const std::string& hint, const std::string& kind) {
        if (!seen.insert(kind).second) return;
        if (hints.size() < kMost) {
            hints.push_back(hint);
        } else {
            ++more;
        }
    }
};

int NotePassedOver(void* user, const char* section, const char* name, const char* value) {
    auto* p = static_cast<PassedOver*>(user);
    const std::string s = ToLowerAscii(section);
    const std::string k = ToLowerAscii(name);
    const char* home = SectionOf(k);
    if (home != nullptr && s == home) {
        ++p->read;
        return 1;
    }
    // The password is not repeated into an alert or the journal.
    const std::string entry = Shown(name) + "=" + (k == "senha" ? "***" : Shown(value));
    std::string hint;
    if (s.empty()) {
        hint = messages::KeyBeforeSection(entry, p->file, home);
    } else if (s != "bd" && s != "dadosbanco") {
        p->Add(messages::SectionNotRead(Shown(section), p->file), "[" + s + "]");
        return 1;
    } else if (home != nullptr) {
        hint = messages::KeyInOtherSection(entry, s, p->file, home);
    }
    if (!hint.empty()) p->Add(hint, hint);
    return 1;
}

bool ReadsAsPort(const std::string& porta) {
    try {
        ParsePort(porta);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

}  // namespace

SettingsFileReport CheckSettingsFile(const std::filesystem::path& iniFile) {
    SettingsFileReport report;
    const std::string file = platform::PathText(iniFile);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(iniFile, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        report.unusable = messages::SettingsFileMissing(file);
        return report;
    }
    // A folder on the way that may not be searched says so here, not as a missing file.
    if (ec) {
        report.unusable = messages::SettingsFileUnreadable(file, ec.message());
        return report;
    }
    if (status.type() == std::filesystem::file_type::directory) {
        report.unusable = messages::SettingsFileIsFolder(file);
        return report;
    }
    std::FILE* f = platform::OpenFile(iniFile, "rb");
    if (f == nullptr) {
        report.unusable = messages::SettingsFileUnreadable(file, std::strerror(errno));
        return report;
    }
    PassedOver passedOver{file, {}, {}, 0};
    const int badLine = ini_parse_file(f, NotePassedOver, &passedOver);
    std::fclose(f);
    if (badLine > 0) {
        std::string line =
            messages::SettingsLineUnreadable(badLine, file, Shown(LineOf(iniFile, badLine)));
        if (passedOver.read == 0) {
            // Not a settings file at all (a picture saved under its name, say): as good as none.
            report.unusable = line + messages::kNoSettingRead;
        } else {
            report.hints.push_back(std::move(line));
        }
    }
    report.hints.insert(report.hints.end(), passedOver.hints.begin(), passedOver.hints.end());
    if (passedOver.more > 0) {
        report.hints.push_back(messages::MoreKeysNotRead(passedOver.more, file));
    }
    return report;
}

DatabaseSettings ReadDatabaseSettings(const std::filesystem::path& iniFile) {
    Reader reader;
    if (std::FILE* f = platform::OpenFile(iniFile, "rb")) {
        ini_parse_file(f, OnValue, &reader);
        std::fclose(f);
    }
    return reader.settings;
}

int ParsePort(const std::string& porta) {
    int value = 0;
    const char* first = porta.data();
    const char* last = porta.data() + porta.size();
    if (first != last && (*first == '+' || *first == '-')) {
        // from_chars takes no '+'; a sign still makes a valid (if useless) integer
        if (*first == '+') ++first;
    }
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (porta.empty() || ec != std::errc() || ptr != last) {
        throw std::invalid_argument(messages::NotAnInteger(porta));
    }
    // libpq would refuse it too, but without naming the setting.
    if (value < 1 || value > 65535) {
        throw std::invalid_argument(messages::NotAPort(porta));
    }
    return value;
}

std::string ExplainConnectionError(const std::filesystem::path& iniFile,
                                   const DatabaseSettings& settings, const std::string& user,
                                   const std::string& message) {
    const std::string text = ToLowerAscii(message);
    const auto has = [&text](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            if (text.find(w) != std::string::npos) return true;
        }
        return false;
    };
    const std::string file = platform::PathText(iniFile);
    const std::string server =
        (settings.host.empty() ? std::string("local") : settings.host) + ":" + settings.porta;
    std::string reason;
    // libpq gives no SQLSTATE for a refused connection, only the server's message (28P01,
    // 28000, 3D000, 53300), in English or, with lc_messages in Portuguese, in Portuguese.
    if (has({"password authentication failed", "autenticação do tipo senha falhou",
             "password authentication", "no password supplied", "fe_sendauth"})) {
        reason = messages::PasswordRefused(user, file);
    } else if (has({"pg_hba.conf"})) {
        reason = messages::AccessNotAllowed(user, settings.nome);
    } else if (has({"role \""}) && has({"does not exist", "não existe"})) {
        reason = messages::UserUnknown(user, file);
    } else if (has({"database \"", "banco de dados \""}) && has({"does not exist", "não existe"})) {
        reason = messages::DatabaseMissing(settings.nome, server, file);
    } else if (has({"too many clients", "remaining connection slots", "muitos clientes"})) {
        reason = messages::TooManyConnections(server);
    } else if (has({"could not translate host name", "name or service not known",
                    "temporary failure in name resolution", "unknown host"})) {
        reason = messages::HostUnknown(settings.host, file);
    } else if (has({"connection refused", "timeout expired", "timed out", "no route to host",
                    "network is unreachable", "could not connect", "closed the connection",
                    "connection reset", "no such file or directory", "conexão recusada"})) {
        reason = messages::ServerSilent(server, file);
    } else if (has({"relation \"", "column ", "relação \"", "coluna "})) {
        reason = messages::TablesMissing(settings.nome, file);
    } else {
        reason = messages::kConnectionFailedOther;
    }
    return messages::WithRawDetail(reason, message);
}

ConnectionFailure DescribeConnectionFailure(const std::filesystem::path& iniFile,
                                            const DatabaseSettings& settings,
                                            const std::string& message) {
    const SettingsFileReport file = CheckSettingsFile(iniFile);
    const bool badPort = !ReadsAsPort(settings.porta);
    std::vector<std::string> lines;
    if (badPort) {
        lines.push_back(
            messages::PortNotANumber(Shown(settings.porta), platform::PathText(iniFile)));
    }
    if (!file.unusable.empty()) lines.push_back(file.unusable);
    lines.insert(lines.end(), file.hints.begin(), file.hints.end());
    // The conversion's own words say less than the line about porta.
    if (!badPort)
        lines.push_back(ExplainConnectionError(iniFile, settings, settings.login, message));

    ConnectionFailure failure;
    failure.configurationError = badPort || !file.unusable.empty();
    for (const std::string& line : lines) {
        if (!failure.reason.empty()) failure.reason += "\n";
        failure.reason += line;
    }
    return failure;
}

}  // namespace monitor
