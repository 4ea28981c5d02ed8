#include "notices/error_log_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "common/platform.h"

namespace monitor {
namespace {

const std::string kRule(70, '-');
const std::string kStamp = "Data / Hora : ";
const std::string kRoutine = "Função      : ";
const std::string kError = "Erro        : ";
/** The log is never trimmed; the newest entry is nearly always within its last bytes. */
constexpr std::streamoff kTail = 256 * 1024;

std::runtime_error Unreadable(const std::filesystem::path& logFile, const std::string& why) {
    return std::runtime_error(messages::ErrorLogUnreadable(platform::PathText(logFile), why));
}

std::string ReadFrom(std::ifstream& in, std::streamoff from, std::streamoff size,
                     const std::filesystem::path& logFile) {
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    in.seekg(from);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw Unreadable(logFile, std::strerror(errno));
    return bytes;
}

std::string LineAfter(const std::string& text, std::size_t from, const std::string& label) {
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) return {};
    const std::size_t start = at + label.size();
    return text.substr(start, text.find("\r\n", start) - start);
}

std::optional<TDateTime> ParseStamp(const std::string& stamp) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(stamp.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &day, &month, &year, &hour, &minute,
                    &second) != 6 ||
        !IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return EncodeDateTime(year, month, day, hour, minute, second);
}

std::string WithoutCr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace

namespace {

/** The log file opened for reading at its end; nullopt when it is missing. */
std::optional<std::ifstream> OpenLog(const std::filesystem::path& logFile, std::streamoff& size) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(logFile, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    // A folder on the way that may not be searched is not a log without errors.
    if (ec) throw Unreadable(logFile, ec.message());
    if (status.type() != std::filesystem::file_type::regular)
        throw Unreadable(logFile, messages::kNotAFile);
    std::ifstream in(logFile, std::ios::binary);
    if (!in) throw Unreadable(logFile, std::strerror(errno));
    in.seekg(0, std::ios::end);
    size = in.tellg();
    if (size < 0) throw Unreadable(logFile, std::strerror(errno));
    return in;
}

/** The entry whose stamp line starts at `at`. Its message ends at `end` when given (the file's
 *  last rule for the last entry), else at the first rule after it; at the end of its first line
 *  when there is no rule. */
std::optional<ErrorLogEntry> EntryAt(const std::string& text, std::size_t at,
                                     std::optional<std::size_t> end = std::nullopt) {
    const std::optional<TDateTime> time = ParseStamp(LineAfter(text, at, kStamp));
    if (!time) return std::nullopt;
    ErrorLogEntry entry{*time, LineAfter(text, at, kRoutine), {}};
    const std::size_t error = text.find(kError, at);
    if (error != std::string::npos) {
        const std::size_t start = error + kError.size();
        std::size_t stop = end ? *end : text.find("\r\n" + kRule, start);
        if (stop == std::string::npos || stop < start) stop = text.find("\r\n", start);
        entry.message = WithoutCr(text.substr(start, stop - start));
    }
    return entry;
}

}  // namespace

std::optional<ErrorLogEntry> LastErrorLogEntry(const std::filesystem::path& logFile) {
    std::streamoff size = 0;
    std::optional<std::ifstream> in = OpenLog(logFile, size);
    if (!in) return std::nullopt;
    std::string text =
        Cp1252ToUtf8(ReadFrom(*in, std::max<std::streamoff>(0, size - kTail), size, logFile));
    std::size_t at = text.rfind(kStamp);
    if (at == std::string::npos && size > kTail) {
        text = Cp1252ToUtf8(ReadFrom(*in, 0, size, logFile));
        at = text.rfind(kStamp);
    }
    if (at == std::string::npos) return std::nullopt;
    // The message may span lines; the entry's closing rule is the file's last one.
    return EntryAt(text, at, text.rfind("\r\n" + kRule));
}

std::vector<ErrorLogEntry> RecentErrorLogEntries(const std::filesystem::path& logFile,
                                                 std::size_t tailBytes) {
    std::vector<ErrorLogEntry> entries;
    std::streamoff size = 0;
    std::optional<std::ifstream> in = OpenLog(logFile, size);
    if (!in) return entries;
    const std::string text = Cp1252ToUtf8(
        ReadFrom(*in, std::max<std::streamoff>(0, size - static_cast<std::streamoff>(tailBytes)),
                 size, logFile));
    for (std::size_t at = text.find(kStamp); at != std::string::npos;
         at = text.find(kStamp, at + kStamp.size())) {
        if (auto entry = EntryAt(text, at)) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace monitor
