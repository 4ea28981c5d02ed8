/*
 * Chooses the proxy for a URL. Environment variables are tried first, chosen by the URL's scheme
 * and skipped when no_proxy covers the host; the system setting comes after. The scheme and host
 * are cut out of the URL by plain string slicing, and host matching ignores case.
 */
#include "http/proxy.h"

#include <cstdlib>

#include "common/platform.h"
#include "common/text.h"

namespace monitor::http {
namespace {

std::optional<Proxy> FromVariable(const char* name) {
    const char* value = std::getenv(name);
    // A variable holding only whitespace counts as unset; the kept value is trimmed, and its
    // source is the variable's name.
    if (value == nullptr || Trim(value).empty()) return std::nullopt;
    return Proxy{std::string(Trim(value)), name};
}

std::optional<Proxy> FirstOf(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (auto proxy = FromVariable(name)) return proxy;
    }
    return std::nullopt;
}

std::string_view SchemeOf(std::string_view url) {
    const std::size_t end = url.find("://");
    return end == std::string_view::npos ? std::string_view() : url.substr(0, end);
}

// The host of a URL, without user information, port or IPv6 brackets, in lower case.
std::string HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' before the path ends the user information.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        return ToLowerAscii(
            rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
    }
    return ToLowerAscii(rest.substr(0, rest.find(':')));
}

}  // namespace

bool NoProxyMatches(std::string_view noProxy, std::string_view host) {
    const std::string name = ToLowerAscii(host);
    std::size_t pos = 0;
    // The less-or-equal test lets an entry after the final comma be read; setting pos past the end
    // then stops the loop.
    while (pos <= noProxy.size()) {
        const std::size_t comma = noProxy.find(',', pos);
        std::string entry = ToLowerAscii(Trim(
            noProxy.substr(pos, comma == std::string_view::npos ? noProxy.npos : comma - pos)));
        pos = comma == std::string_view::npos ? noProxy.size() + 1 : comma + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        // With its dot dropped, ".b.org" matches "b.org" exactly and "x.b.org" by the suffix test,
        // but not "xb.org", because the character before the suffix must be a dot.
        if (entry.starts_with('.')) entry.erase(0, 1);
        if (entry.starts_with('[') && entry.ends_with(']'))
            entry = entry.substr(1, entry.size() - 2);
        if (name == entry) return true;
        if (name.size() > entry.size() && name.ends_with(entry) &&
            name[name.size() - entry.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

std::optional<Proxy> ProxyFromEnvironment(std::string_view url) {
    const std::string scheme = ToLowerAscii(SchemeOf(url));
    std::optional<Proxy> proxy;
    // Only https and http have their own variables; any other scheme, or none, goes straight to
    // all_proxy.
    if (scheme == "https") proxy = FirstOf({"https_proxy", "HTTPS_PROXY"});
    if (scheme == "http") proxy = FirstOf({"http_proxy"});
    if (!proxy) proxy = FirstOf({"all_proxy", "ALL_PROXY"});
    if (!proxy) return std::nullopt;
    const char* noProxy = std::getenv("no_proxy");
    // An empty lower-case no_proxy falls back to the upper-case one.
    if (noProxy == nullptr || *noProxy == '\0') noProxy = std::getenv("NO_PROXY");
    if (noProxy != nullptr && NoProxyMatches(noProxy, HostOf(url))) return std::nullopt;
    return proxy;
}

std::optional<Proxy> StoreProxy(std::string_view url) {
    if (std::optional<Proxy> proxy = ProxyFromEnvironment(url)) return proxy;
    std::string system = platform::SystemProxy(std::string(url));
    if (system.empty()) return std::nullopt;
    // Whatever the system lookup returns is labelled with the source "Windows".
    return Proxy{std::move(system), "Windows"};
}

}  // namespace monitor::http
