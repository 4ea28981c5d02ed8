/*
 * Reads the charset parameter of a Content-Type value and decodes a body to UTF-8 by it, with
 * Windows-1252, Latin-1 or UTF-8 chosen by name.
 */
#include "http/charset.h"

#include <cstdint>

#include "common/cp1252.h"
#include "common/text.h"

namespace monitor::http {
namespace {

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    // A quarter more room is reserved because every byte of 0x80 or above becomes two UTF-8 bytes.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes)
        AppendUtf8(out, static_cast<std::uint8_t>(c));  // Latin-1 is U+0000..U+00FF
    return out;
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
    // Each pass reads the parameter between this semicolon and the next. For example,
    // "application/json; charset=\"UTF-8\"" yields "utf-8".
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        const std::size_t next = contentType.find(';', pos + 1);
        std::string_view param = Trim(contentType.substr(
            pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos &&
            EqualIgnoringCase(Trim(param.substr(0, eq)), "charset")) {
            std::string_view value = Trim(param.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // The first charset parameter wins; any later ones are ignored.
            return ToLowerAscii(value);
        }
        pos = next;
    }
    return {};
}

std::string DecodeBody(std::string_view bytes, std::string_view charset) {
    const std::string name = ToLowerAscii(charset);
    if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252" || name == "us-ascii" ||
        name == "ascii") {
        return Cp1252ToUtf8(bytes);
    }
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "latin-1" ||
        name == "iso_8859-1" || name == "l1") {
        return Latin1ToUtf8(bytes);
    }
    // The byte-order mark is stripped only on this UTF-8 path, which also handles an empty or
    // unknown charset.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return SanitizeUtf8(bytes);
}

}  // namespace monitor::http
