/*
 * Converts text between the monitor's UTF-8 and the bytes a session uses, chosen by the server's
 * encoding name. For maps the encoding to a kind: Windows-1252 or Latin-1 bytes converted locally,
 * or UTF-8 sent as is with the server doing any conversion. ToServer and FromServer switch on that
 * kind. FitToAscii serves callers that need every outgoing character below 0x80.
 */
#include "db/server_text.h"

#include "common/cp1252.h"
#include "common/text.h"

namespace monitor::db {
namespace {

// Invalid UTF-8 would make the server refuse the whole statement: each bad byte becomes '?'.
std::string FitToUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        char32_t cp = 0;
        // A valid sequence is copied unchanged, from start to the point where the decoder left i.
        if (NextUtf8CodePoint(utf8, i, cp)) {
            out.append(utf8.substr(start, i - start));
        } else {
            out += '?';
        }
    }
    return out;
}

// ASCII bytes skip decoding. The scan stops at the first bad sequence, and ToServer then rebuilds
// the text with FitToUtf8.
bool ValidUtf8(std::string_view utf8) noexcept {
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        if (!NextUtf8CodePoint(utf8, i, cp)) return false;
    }
    return true;
}

// Each code point above 0xFF, or each invalid sequence, becomes '?'. For example, "é" (U+00E9)
// becomes the single byte 0xE9 and "€" (U+20AC) becomes "?".
std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const bool valid = NextUtf8CodePoint(utf8, i, cp);
        out += valid && cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

// Each byte is its own code point. Bytes from 0x80 up take two UTF-8 bytes, hence the extra room
// reserved.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

}  // namespace

// Names are compared ignoring case. Any encoding not listed becomes Converted with "UTF8" as the
// client encoding, so the server converts between it and UTF-8.
ServerText ServerText::For(std::string_view serverEncoding) {
    if (EqualIgnoringCase(serverEncoding, "UTF8")) return ServerText();
    // The point-of-sale writes Windows-1252 into a database that checks nothing.
    if (EqualIgnoringCase(serverEncoding, "SQL_ASCII")) {
        return ServerText(Kind::Cp1252Bytes, "SQL_ASCII");
    }
    if (EqualIgnoringCase(serverEncoding, "WIN1252"))
        return ServerText(Kind::Cp1252Bytes, "WIN1252");
    if (EqualIgnoringCase(serverEncoding, "LATIN1")) return ServerText(Kind::Latin1Bytes, "LATIN1");
    return ServerText(Kind::Converted, "UTF8");
}

const char* ServerText::ClientEncoding() const noexcept {
    return clientEncoding_;
}

// Utf8 and Converted both send UTF-8 and copy valid text unchanged.
std::string ServerText::ToServer(std::string_view utf8) const {
    switch (kind_) {
        case Kind::Cp1252Bytes:
            return Utf8ToCp1252(utf8);
        case Kind::Latin1Bytes:
            return Utf8ToLatin1(utf8);
        case Kind::Utf8:
        case Kind::Converted:
            break;
    }
    return ValidUtf8(utf8) ? std::string(utf8) : FitToUtf8(utf8);
}

// Utf8 and Converted text is returned exactly as received.
std::string ServerText::FromServer(std::string_view bytes) const {
    switch (kind_) {
        case Kind::Cp1252Bytes:
            return Cp1252ToUtf8(bytes);
        case Kind::Latin1Bytes:
            return Latin1ToUtf8(bytes);
        case Kind::Utf8:
        case Kind::Converted:
            break;
    }
    return std::string(bytes);
}

std::string FitToAscii(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const bool valid = NextUtf8CodePoint(utf8, i, cp);
        out += valid && cp < 0x80 ? static_cast<char>(cp) : '?';
    }
    return out;
}

}  // namespace monitor::db
