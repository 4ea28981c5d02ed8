/*
 * Byte order marks are checked first. A UTF-16 mark sends the rest through Utf16ToUtf8, which
 * joins surrogate pairs and puts U+FFFD in place of broken units. A UTF-8 mark is dropped. The
 * remaining bytes are kept as they are if every sequence decodes; otherwise the whole text is
 * converted from Windows-1252.
 */
#include "common/windows_text.h"

#include <cstdint>

#include "common/cp1252.h"

namespace monitor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<std::uint8_t>(bytes[i]);
        const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
        // surrogate with no valid low one after it becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    // An odd last byte cannot form a unit and becomes U+FFFD.
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

bool ValidUtf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        if (!NextUtf8CodePoint(bytes, i, cp)) return false;
    }
    return true;
}

}  // namespace

std::string WindowsFileText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (ValidUtf8(bytes)) return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

}  // namespace monitor
