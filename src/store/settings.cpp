#include "store/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "common/platform.h"
#include "common/text.h"
#include "common/windows_text.h"
#include "store/ini_text.h"

namespace monitor {
namespace {

struct Reader {
    DatabaseSettings settings;
    std::set<std::string> seen;

    void Take(const std::string& key, std::string& target, std::string_view value) {
        if (seen.insert(key).second) target = value;
    }

    void OnValue(std::string_view section, std::string_view name, std::string_view value) {
        const std::string s = ToLowerAscii(section);
        const std::string k = ToLowerAscii(name);
        if (s == "bd" && k == "host") Take("bd.host", settings.host, value);
        if (s == "bd" && k == "nome") Take("bd.nome", settings.nome, value);
        if (s == "dadosbanco" && k == "login") Take("dadosbanco.login", settings.login, value);
        if (s == "dadosbanco" && k == "senha") Take("dadosbanco.senha", settings.senha, value);
        if (s == "dadosbanco" && k == "porta") Take("dadosbanco.porta", settings.porta, value);
    }
};

/** The settings file's text as UTF-8, however Windows saved it; nullopt when it cannot be
 *  opened (errno says why). */
std::optional<std::string> SettingsText(const std::filesystem::path& iniFile) {
    std::FILE* f = platform::OpenFile(iniFile, "rb");
    if (f == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) bytes.append(buffer, n);
    std::fclose(f);
    return WindowsFileText(bytes);
}

// The line or value as a person can read it back (the file's text is UTF-8 by now): control
// characters as \xNN, cut short.
std::string Shown(const std::string& text) {
    constexpr std::size_t kShown = 60;
    const std::string cut = Utf8Left(text, kShown);
    std::string out;
    for (const char ch : cut) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (cut.size() < text.size()) out += "...";
    return out;
}

std::string LineOf(std::string_view text, int number) {
    for (int i = 1; i < number; ++i) {
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return std::string(TrimEnd(text.substr(0, text.find('\n')), "\r"));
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

void NotePassedOver(PassedOver* p, std::string_view section, std::string_view name,
                    std::string_view value) {
    const std::string s = ToLowerAscii(section);
    const std::string k = ToLowerAscii(name);
    const char* home = SectionOf(k);
    if (home != nullptr && s == home) {
        ++p->read;
        return;
    }
    // The password is not repeated into an alert or the journal.
    const std::string entry =
        Shown(std::string(name)) + "=" + (k == "senha" ? "***" : Shown(std::string(value)));
    std::string hint;
    if (s.empty()) {
        hint = messages::KeyBeforeSection(entry, p->file, home);
    } else if (s != "bd" && s != "dadosbanco") {
        p->Add(messages::SectionNotRead(Shown(std::string(section)), p->file), "[" + s + "]");
        return;
    } else if (home != nullptr) {
        hint = messages::KeyInOtherSection(entry, s, p->file, home);
    }
    if (!hint.empty()) p->Add(hint, hint);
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
    const std::optional<std::string> text = SettingsText(iniFile);
    if (!text) {
        report.unusable = messages::SettingsFileUnreadable(file, std::strerror(errno));
        return report;
    }
    PassedOver passedOver{file, {}, {}, 0};
    const int badLine = ParseIni(
        *text, [&](std::string_view section, std::string_view name, std::string_view value) {
            NotePassedOver(&passedOver, section, name, value);
        });
    if (badLine > 0) {
        std::string line =
            messages::SettingsLineUnreadable(badLine, file, Shown(LineOf(*text, badLine)));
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
    if (const std::optional<std::string> text = SettingsText(iniFile)) {
        ParseIni(*text, [&](std::string_view section, std::string_view name,
                            std::string_view value) { reader.OnValue(section, name, value); });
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
