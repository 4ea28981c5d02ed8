/*
 * Converts text between UTF-8 and the single-byte Windows-1252 code page, and cleans or cuts
 * UTF-8. NextUtf8CodePoint is the one decoder every reader here shares: Utf8ToCp1252, SanitizeUtf8
 * and Utf8Left step through their input with it, each treating its false result in its own way.
 * AppendUtf8 is the matching encoder, used by Cp1252ToUtf8. Both code-page directions look up
 * kHigh for bytes 0x80..0x9F, and every other byte equals its code point.
 */
#include "common/cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace monitor {
namespace {

// Code points of bytes 0x80..0x9F; the undefined ones map to themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives the code-page byte for a code point, or -1 when it has none. U+00E9 lies in 0xA0..0xFF and
// comes back as 0xE9. A code point found at index i of kHigh gives 0x80 + i. A CJK character
// matches nothing and gives -1. A C1 control comes back as a byte only if kHigh holds it.
int ToCp1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    // The number of bytes follows the size of the code point. U+00E9 takes the two-byte branch:
    // 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// i must be below s.size(), because s[i] is read without a check.
bool NextUtf8CodePoint(std::string_view s, std::size_t& i, char32_t& cp) noexcept {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    int len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        // len is the whole length of the sequence and min the smallest code point that length may
        // carry, which lets the check below reject overlong forms.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // Moving on a single byte keeps every later byte available as a fresh start, so text after a
    // damaged sequence is still read.
    if (i + len > s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // For example, C0 80 builds cp 0, which is below min 0x80, so it fails. The 80 after it then
    // fails by itself as a continuation byte, so SanitizeUtf8 writes two replacements.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        // An invalid sequence has already moved i on by one byte, so each bad byte costs one '?'.
        const int b = NextUtf8CodePoint(utf8, i, cp) ? ToCp1252Byte(cp) : -1;
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Bytes from 0x80 up take two or three UTF-8 bytes, so a quarter more room is reserved. append
    // still grows the string past that when needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string Cp1252Roundtrip(std::string_view utf8) {
    // ASCII, what the monitor stores most, is the same in both and comes back as it went.
    if (std::none_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; })) {
        return std::string(utf8);
    }
    // For example, "café" becomes the bytes c a f 0xE9 and comes back unchanged, while a character
    // outside the code page comes back as '?'.
    return Cp1252ToUtf8(Utf8ToCp1252(utf8));
}

std::string SanitizeUtf8(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        char32_t cp = 0;
        if (NextUtf8CodePoint(bytes, i, cp)) {
            // A valid sequence is copied from the input bytes rather than encoded again.
            out.append(bytes.substr(start, i - start));
        } else {
            out += kReplacement;
        }
    }
    return out;
}

std::string Utf8Left(std::string_view utf8, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < chars && i < utf8.size(); ++n) {
        char32_t cp = 0;
        // The result is ignored: an invalid byte still moves i on by one and counts as one
        // character, so valid text is never cut inside a sequence.
        NextUtf8CodePoint(utf8, i, cp);
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace monitor
