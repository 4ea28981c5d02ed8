/*
 * Appends one failure entry to the program's text log and keeps the file's size bounded.
 * GravaLogErro tells the mirror first, makes sure the LOG folder exists, builds the eight-line
 * entry and converts it to Windows-1252. It then lets MakeRoomFor move aside a file that the entry
 * would push past sizeLimit_, and opens, writes and closes the file before any alert is shown. Any
 * failure to create the folder or to open, write or close the file becomes a LogWriteError.
 */
#include "notices/error_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cp1252.h"
#include "common/messages_pt.h"
#include "common/platform.h"

namespace monitor {
namespace {

// Opens and closes each entry; error_log_reader.cpp searches for this same rule and the same
// labels, so both must change together.
const std::string kRule(70, '-');

std::string Replace(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

/** Line breaks of a multi-line message become CR LF like every other line of the file. */
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A CR LF pair gives one CR LF, and a lone LF or CR each gives one: "a\nb\r\nc\rd" becomes
    // "a\r\nb\r\nc\r\nd".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

ErrorLog::ErrorLog(std::filesystem::path programDir, std::string programName, const Clock& clock,
                   Notices& notices, std::uintmax_t sizeLimit)
    : programDir_(std::move(programDir)),
      programName_(std::move(programName)),
      clock_(clock),
      notices_(notices),
      sizeLimit_(sizeLimit) {}

std::filesystem::path ErrorLog::LogFile() const {
    return programDir_ / (programName_ + ".log");
}

std::filesystem::path ErrorLog::PreviousLogFile() const {
    return programDir_ / (programName_ + ".log.1");
}

void ErrorLog::MakeRoomFor(std::uintmax_t entryBytes) const {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(LogFile(), ec);
    // A missing or unreadable file (ec set) or an empty one is never moved, so an entry larger
    // than the whole limit still goes in. With a 5 MB limit, a file 200 bytes short of it and a
    // 300-byte entry, the file is moved.
    if (ec || size == 0 || size + entryBytes <= sizeLimit_) return;
    // Windows does not rename onto an existing file. When the move fails (someone holds the
    // file open, say) the entry still goes into the full file: an entry lost is worse than a
    // file a little over its limit, and the next entry tries again.
    std::filesystem::remove(PreviousLogFile(), ec);
    std::filesystem::rename(LogFile(), PreviousLogFile(), ec);
}

std::string ErrorLog::FormatStamp(TDateTime when) {
    const DateTimeParts p = DecodeDateTime(when);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
    return buf;
}

void ErrorLog::GravaLogErro(const std::string& module, const std::string& table,
                            const std::string& routine, const std::string& message, bool show) {
    // The journal hears of the failure even when the file cannot take it.
    if (mirror_) mirror_(routine, message);
    std::error_code ec;
    if (!std::filesystem::is_directory(LogFolder(), ec)) {
        std::filesystem::create_directories(LogFolder(), ec);
        if (ec)
            throw LogWriteError(
                messages::CannotCreateFolder(platform::PathText(LogFolder()), ec.message()));
    }

    // Turns "dd/mm/yyyy hh:nn:ss" into "dd-mm-yyyy_hh-nn-ss", a form that can stand in a file
    // name.
    const std::string stamp =
        Replace(Replace(Replace(FormatStamp(clock_.Now()), '/', '-'), ' ', '_'), ':', '-');
    std::string folder = platform::PathText(programDir_);
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    // Adds a trailing separator unless the folder already ends in '/' or the platform's own
    // separator.
    if (folder.empty() || (folder.back() != '/' && folder.back() != separator)) folder += separator;

    std::string entry;
    entry += kRule + "\r\n";
    entry += "Data / Hora : " + FormatStamp(clock_.Now()) + "\r\n";
    entry += "Modulo      : " + module + "\r\n";
    entry += "Tabela      : " + table + "\r\n";
    entry += "Função      : " + routine + "\r\n";
    entry += "Foto        : " + folder + "LOG\\" + module + "_" + stamp + ".bmp\r\n";
    entry += "Erro        : " + WithCrLf(message) + "\r\n";
    entry += kRule + "\r\n";
    // Converted before MakeRoomFor, so the limit is weighed against the bytes actually written
    // rather than the UTF-8 length.
    const std::string bytes = Utf8ToCp1252(entry);

    MakeRoomFor(bytes.size());
    std::FILE* f = platform::OpenFile(LogFile(), "ab");
    if (f == nullptr) {
        throw LogWriteError(
            messages::CannotOpenErrorLog(platform::PathText(LogFile()), std::strerror(errno)));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Kept before fclose can change errno, so a failed write reports its own cause; a failed close
    // alone reports fclose's.
    const int saved = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        throw LogWriteError(messages::CannotWriteErrorLog(platform::PathText(LogFile()),
                                                          std::strerror(written ? errno : saved)));
    }

    // Reached only after a complete write and close; a throw above shows nothing.
    if (show) notices_.ExibeAlerta(message, TTipoAlerta::TAPressioneESC);
}

}  // namespace monitor
