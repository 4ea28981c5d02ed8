/*
 * Builds and cleans request URLs. JoinUrl glues a base and a resource, and EncodeUrl
 * percent-encodes the bytes after the scheme and authority that may not stand as they are.
 * PercentEncode and EncodeSegment encode single values, BaseUrlProblem checks a base address, and
 * WithoutUserInfo drops credentials before logging. AuthorityEnd is shared by EncodeUrl and
 * BaseUrlProblem to find where the authority stops. IsUnreserved and MayStand decide which bytes
 * pass unchanged, and AppendEncoded writes every other byte as "%XX" in upper-case hex.
 */
#include "http/url.h"

#include <cctype>

namespace monitor::http {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsHex(char c) {
    // The cast to unsigned char keeps a negative char (a non-ASCII byte) out of isxdigit, where it
    // would be undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters that may stand as they are in a path, query or fragment (RFC 3986 pchar plus
// "/" and "?"); "#" and "%" are handled by the caller.
bool MayStand(unsigned char c) {
    constexpr std::string_view kSubDelimsAndSeparators = "!$&'()*+,;=:@/?";
    return IsUnreserved(c) ||
           (c != 0 && kSubDelimsAndSeparators.find(static_cast<char>(c)) != std::string_view::npos);
}

void AppendEncoded(std::string& out, unsigned char c) {
    out += '%';
    // The high nibble comes first: byte 0xC3 gives 12 → 'C' and 3 → '3', so "%C3".
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Length of "scheme://authority" at the start of the URL, 0 when there is none.
std::size_t AuthorityEnd(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return 0;
    for (std::size_t i = 0; i < scheme; ++i) {
        const char c = url[i];
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    const std::size_t end = url.find_first_of("/?#", scheme + 3);
    return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string JoinUrl(std::string_view baseUrl, std::string_view resource) {
    std::string url(baseUrl);
    if (resource.empty()) return url;
    const char first = resource.front();
    if (!url.ends_with('/') && first != '/' && first != '?' && first != '#') url += '/';
    url += resource;
    return url;
}

std::string EncodeUrl(std::string_view url) {
    const std::size_t start = AuthorityEnd(url);
    // The scheme, user info and host are copied untouched, so nothing in the authority is ever
    // encoded.
    std::string out(url.substr(0, start));
    out.reserve(url.size() + 16);
    bool inFragment = false;
    for (std::size_t i = start; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // Only the '%' of a valid escape is emitted here; its two hex digits are alphanumeric, so
        // MayStand passes them on the next steps. "%zz" instead goes to AppendEncoded and becomes
        // "%25zz".
        if (c == '%' && i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
            out += '%';
        } else if (c == '#' && !inFragment) {
            inFragment = true;
            out += '#';
        } else if (MayStand(c)) {
            out += static_cast<char>(c);
        } else {
            AppendEncoded(out, c);
        }
    }
    return out;
}

std::string EncodeSegment(std::string_view value) {
    // A value of dots only ("." or "..") would stay as it is under PercentEncode, since '.' is
    // unreserved; encoding each dot, as in ".." → "%2E%2E", stops it acting as a path step.
    if (!value.empty() && value.find_first_not_of('.') == std::string_view::npos) {
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) out += "%2E";
        return out;
    }
    return PercentEncode(value);
}

std::string BaseUrlProblem(std::string_view url) {
    if (url.find_first_of(" \t\r\n\f\v") != std::string_view::npos) return "holds a blank";
    const std::size_t scheme = url.find("://");
    const std::string lowerScheme =
        scheme == std::string_view::npos ? std::string() : std::string(url.substr(0, scheme));
    std::string lower;
    for (char c : lowerScheme)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without "://", lower is empty and fails here, so the later use of scheme + 3 always has a
    // real scheme behind it.
    if (lower != "http" && lower != "https") return "does not begin with http:// or https://";
    if (url.find('?') != std::string_view::npos) return "holds a query (\"?\")";
    if (url.find('#') != std::string_view::npos) return "holds a fragment (\"#\")";
    const std::size_t authorityEnd = AuthorityEnd(url);
    // Because the scheme is http or https, AuthorityEnd accepts it and returns at least scheme +
    // 3, so the length cannot wrap.
    std::string_view host = url.substr(scheme + 3, authorityEnd - scheme - 3);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
        host = host.substr(at + 1);
    }
    if (host.empty() || host.front() == ':') return "has no host";
    return {};
}

std::string WithoutUserInfo(std::string_view url) {
    // Read loosely, so that an address that is wrong in other ways still loses its password.
    const std::size_t scheme = url.find("://");
    // Without "://", the user info is searched from the start of the text.
    const std::size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", host);
    const std::size_t at =
        url.substr(0, end == std::string_view::npos ? url.size() : end).rfind('@');
    if (at == std::string_view::npos || at < host) return std::string(url);
    return std::string(url.substr(0, host)) + std::string(url.substr(at + 1));
}

std::string PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Only A–Z, a–z, 0–9, '-', '.', '_' and '~' stay: "a b/c" gives "a%20b%2Fc".
        if (IsUnreserved(c)) {
            out += ch;
        } else {
            AppendEncoded(out, c);
        }
    }
    return out;
}

}  // namespace monitor::http
