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

int IgnoreValue(void*, const char*, const char*, const char*) {
    return 1;
}

// The line as a person can read it back: bytes outside printable ASCII as \xNN, cut short.
std::string Quoted(const std::string& line) {
    constexpr std::size_t kShown = 60;
    std::string out;
    for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (line.size() > kShown) out += "...";
    return "\"" + out + "\"";
}

std::string LineOf(const std::filesystem::path& file, int number) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int i = 0; i < number && std::getline(in, line); ++i) {
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string SettingsFileProblem(const std::filesystem::path& iniFile) {
    std::error_code ec;
    if (!std::filesystem::exists(iniFile, ec)) {
        return "The settings file " + platform::PathText(iniFile) +
               " does not exist; the defaults were used (host 127.0.0.1, port 5432, database "
               "tarvelo, user postgres).";
    }
    std::FILE* f = platform::OpenFile(iniFile, "rb");
    if (f == nullptr) {
        return "The settings file " + platform::PathText(iniFile) +
               " cannot be read: " + std::strerror(errno) + ".";
    }
    const int badLine = ini_parse_file(f, IgnoreValue, nullptr);
    std::fclose(f);
    if (badLine <= 0) return {};
    return "Line " + std::to_string(badLine) + " of the settings file " +
           platform::PathText(iniFile) + " cannot be read: " + Quoted(LineOf(iniFile, badLine)) +
           " (expected [section], key=value or a ; comment).";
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
        throw std::invalid_argument("'" + porta + "' is not a valid integer value");
    }
    return value;
}

}  // namespace monitor
