// The proxy a request goes through: the store's own, named in the environment or the system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace monitor::http {

/** A proxy a request goes through, and where it was found (for the reasons of a failure). */
struct Proxy {
    std::string url;     // as given, e.g. "http://proxy.loja:3128"
    std::string source;  // e.g. "https_proxy"
};

/** Finds the proxy for a URL; nullopt: straight to the host. */
using ProxyLookup = std::function<std::optional<Proxy>(std::string_view url)>;

/** The proxy the environment names for `url`, read as libcurl reads it: `https_proxy` (or
 *  `HTTPS_PROXY`) for https, `http_proxy` (lower case only, as a CGI server may set
 *  `HTTP_PROXY` from a request header) for http, `all_proxy`/`ALL_PROXY` for either, and none
 *  when `no_proxy`/`NO_PROXY` is "*" or names the host, one of its parent domains, or its
 *  address. An empty variable names no proxy. */
std::optional<Proxy> ProxyFromEnvironment(std::string_view url);

/** The store's proxy for `url`: the environment's (ProxyFromEnvironment) when it names one,
 *  else the one the system is set to (Windows' proxy settings; none elsewhere). */
std::optional<Proxy> StoreProxy(std::string_view url);

/** Whether a `no_proxy` list ("a.com, .b.org, 10.0.0.1") leaves `host` out of the proxy. */
bool NoProxyMatches(std::string_view noProxy, std::string_view host);

}  // namespace monitor::http
