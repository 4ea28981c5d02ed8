// The REST client, request and response the Scanntech data module shares.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http/curl_easy.h"
#include "http/proxy.h"
#include "json/json_value.h"

namespace monitor::http {

enum class TRESTRequestMethod { rmGET, rmPOST };
enum class TRESTRequestParameterKind { pkHTTPHEADER, pkREQUESTBODY };

struct TRESTRequestParameter {
    TRESTRequestParameterKind kind = TRESTRequestParameterKind::pkHTTPHEADER;
    std::string name;
    std::string value;  // UTF-8 text
    std::string contentType;
    /** Sent unchanged; otherwise percent-encoded. */
    bool doNotEncode = false;
};

struct RestHeader {
    std::string name;
    std::string value;
};

/** Why a request ended without an answer to take (or with one that was not followed). */
enum class FailureKind {
    Refused,           // nothing listens at the host and port
    Reset,             // the connection broke before the answer was whole
    TimedOut,          // no connection or no data within the time-outs
    Tls,               // the certificate or the TLS handshake was refused
    NameNotFound,      // the host name does not resolve
    TooManyRedirects,  // more than kMaxRedirects redirects in a row
    RedirectRefused,   // a redirect that would change the request or leave the host
    Proxy,             // the proxy could not be reached or refused the tunnel
    Other,
};

/** The failure of the last execution: its kind and the reason in a person's words. */
struct RequestFailure {
    FailureKind kind = FailureKind::Other;
    std::string reason;
};

/** No answer arrived (no connection, time-out, bad URL, an answer past the size bound, a run
 *  of redirects): "REST request failed: <reason>". */
class RestRequestFailed : public std::runtime_error {
  public:
    explicit RestRequestFailed(const std::string& reason, FailureKind kind = FailureKind::Other)
        : std::runtime_error("REST request failed: " + reason), kind_(kind) {}
    FailureKind Kind() const noexcept { return kind_; }

  private:
    FailureKind kind_;
};

/** An answer redirected the request where it may not follow: a POST by any redirect but 307
 *  and 308 (the others turn it into a GET without its body), or any request to another scheme,
 *  host or port. The response holds that answer (status, Location, body). */
class RedirectRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** An answer with status 500 or more, e.g. "HTTP/1.1 500 Internal Server Error". The response
 *  holds the answer. */
class HttpProtocolError : public std::runtime_error {
  public:
    HttpProtocolError(int statusCode, const std::string& message)
        : std::runtime_error(message), statusCode_(statusCode) {}
    int StatusCode() const noexcept { return statusCode_; }

  private:
    int statusCode_;
};

/** Answers larger than this are not read: the request fails. */
inline constexpr std::uint64_t kMaxResponseBytes = 64ULL * 1024 * 1024;
/** Bound on all header lines of one answer together. */
inline constexpr std::uint64_t kMaxHeaderBytes = 1024 * 1024;
/** A transfer that keeps trickling is ended after this long, whatever the read time-out. */
inline constexpr int kTransferCeilingMs = 120000;
inline constexpr int kMaxRedirects = 10;

/** The client: base URL, content type, time-outs and the one libcurl handle whose connection
 *  cache every request shares. */
class RestClient {
  public:
    /** Throws HttpClientError when the handle cannot be created. */
    RestClient();

    /** Clears base URL, content type and time-outs and restores the bounds. */
    void ResetToDefaults() noexcept;

    const std::string& BaseURL() const noexcept { return baseUrl_; }
    void SetBaseURL(std::string url) { baseUrl_ = std::move(url); }
    const std::string& ContentType() const noexcept { return contentType_; }
    void SetContentType(std::string type) { contentType_ = std::move(type); }
    int ConnectTimeout() const noexcept { return connectTimeoutMs_; }
    void SetConnectTimeout(int ms) noexcept { connectTimeoutMs_ = ms; }
    int ReadTimeout() const noexcept { return readTimeoutMs_; }
    void SetReadTimeout(int ms) noexcept { readTimeoutMs_ = ms; }

    std::uint64_t MaxResponseBytes() const noexcept { return maxResponseBytes_; }
    void SetMaxResponseBytes(std::uint64_t bytes) noexcept { maxResponseBytes_ = bytes; }
    int TransferCeiling() const noexcept { return transferCeilingMs_; }
    void SetTransferCeiling(int ms) noexcept { transferCeilingMs_ = ms; }

    /** Where each request finds its proxy; by default the store's (StoreProxy).
     *  Kept across ResetToDefaults: it is the computer's setting, not the request's. */
    const ProxyLookup& Proxies() const noexcept { return proxies_; }
    void SetProxyLookup(ProxyLookup lookup) { proxies_ = std::move(lookup); }

    CurlEasy& Handle() noexcept { return handle_; }

  private:
    /** The options every request shares, set once when the handle is made (defined beside the
     *  transfer's callbacks, in rest_request.cpp). */
    static void SetUp(CurlEasy& handle);

    CurlEasy handle_;
    ProxyLookup proxies_ = StoreProxy;
    std::string baseUrl_;
    std::string contentType_;
    int connectTimeoutMs_ = 0;
    int readTimeoutMs_ = 0;
    std::uint64_t maxResponseBytes_ = kMaxResponseBytes;
    int transferCeilingMs_ = kTransferCeilingMs;
};

/** The answer of the last execution. */
class RestResponse {
  public:
    void ResetToDefaults() noexcept;

    /** 0 when no answer arrived. */
    int StatusCode() const noexcept { return statusCode_; }
    const std::string& StatusText() const noexcept { return statusText_; }
    /** "HTTP/1.1", or "HTTP/1.0" from a server that answers in 1.0 (requests always go as
     *  HTTP/1.1); empty without an answer. */
    const std::string& ProtocolVersion() const noexcept { return version_; }
    const std::vector<RestHeader>& Headers() const noexcept { return headers_; }
    /** The last header of that name (any case); empty when there is none. */
    std::string HeaderValue(std::string_view name) const;
    std::string ContentType() const { return HeaderValue("Content-Type"); }
    /** The body decoded by the declared charset (UTF-8 by default), always valid UTF-8. */
    const std::string& Content() const noexcept { return content_; }
    const std::string& RawBytes() const noexcept { return rawIsContent_ ? content_ : raw_; }
    /** The body as JSON; null unless the body is non-empty valid JSON. Parsed at the first
     *  call: an answer read straight into its document (a large promotions page) is never
     *  held as a tree besides. */
    const json::JsonValue* JSONValue() const;

    /** Set by RestRequest::Execute when an answer has arrived. */
    void Fill(int statusCode, std::string statusText, std::string version,
              std::vector<RestHeader> headers, std::string raw);

  private:
    int statusCode_ = 0;
    std::string statusText_;
    std::string version_;
    std::vector<RestHeader> headers_;
    std::string raw_;  // empty when the bytes are the content's, as with UTF-8
    bool rawIsContent_ = false;
    std::string content_;
    mutable bool jsonParsed_ = false;
    mutable std::optional<json::JsonValue> json_;
};

/** How long the last execution took, by phase; a phase that did not complete counts 0. */
struct ExecutionPerformance {
    std::int64_t preProcessingUs = 0;   // from Execute until the request is handed to libcurl
    std::int64_t executionUs = 0;       // libcurl's own total: connect, send, wait, receive
    std::int64_t postProcessingUs = 0;  // filling the response
    /** libcurl's own marks within the exchange, for diagnosis. */
    std::int64_t connectUs = 0;
    std::int64_t startTransferUs = 0;

    /** The sum of the phases, in whole milliseconds (rounded). */
    int TotalMs() const noexcept;
};

/** The request: method, resource, time-outs and parameters; Execute runs it on the client
 *  and fills the response. */
class RestRequest {
  public:
    RestRequest(RestClient& client, RestResponse& response) noexcept
        : client_(&client), response_(&response) {}

    /** Clears method (GET), resource, time-outs, parameters and the timings. */
    void ResetToDefaults() noexcept;

    TRESTRequestMethod Method() const noexcept { return method_; }
    void SetMethod(TRESTRequestMethod method) noexcept { method_ = method; }
    const std::string& Resource() const noexcept { return resource_; }
    void SetResource(std::string resource) { resource_ = std::move(resource); }
    int ConnectTimeout() const noexcept { return connectTimeoutMs_; }
    void SetConnectTimeout(int ms) noexcept { connectTimeoutMs_ = ms; }
    int ReadTimeout() const noexcept { return readTimeoutMs_; }
    void SetReadTimeout(int ms) noexcept { readTimeoutMs_ = ms; }

    void AddParameter(TRESTRequestParameter parameter) { params_.push_back(std::move(parameter)); }
    const std::vector<TRESTRequestParameter>& Params() const noexcept { return params_; }

    /** The URL the request goes to: base URL and resource joined, then re-encoded. */
    std::string FullURL() const;

    /** Sends the request and waits for the answer.
     *  - status below 500: returns; the response holds the answer;
     *  - status 500 or more: the response holds the answer, then throws HttpProtocolError;
     *  - no answer: throws RestRequestFailed; the response stays empty (status 0);
     *  - a redirect it may not follow: the response holds it, then throws RedirectRefused.
     *  Redirects are followed only to the same scheme, host and port (or from http to https
     *  on port 443 of the same host), and for a POST only by 307 and 308, which keep the
     *  method and the body: the body and the credentials never go to another host, and an
     *  answer to a POST is always an answer to that POST.
     *  A POST is sent at most once: libcurl re-sends a request by itself when a kept-alive
     *  connection dies before the answer, and a sale movement must never reach the service
     *  twice under one logged exchange, so such a re-send ends the exchange as a lost answer. */
    void Execute();

    const ExecutionPerformance& Performance() const noexcept { return performance_; }
    /** Why the last execution failed or its redirect was refused; nullopt after an answer. */
    const std::optional<RequestFailure>& Failure() const noexcept { return failure_; }

  private:
    CurlHeaderList Headers(bool post, const std::string& bodyType) const;
    void Fail(FailureKind kind, const std::string& reason);
    RestClient* client_;
    RestResponse* response_;
    TRESTRequestMethod method_ = TRESTRequestMethod::rmGET;
    std::string resource_;
    int connectTimeoutMs_ = 0;
    int readTimeoutMs_ = 0;
    std::vector<TRESTRequestParameter> params_;
    ExecutionPerformance performance_;
    std::optional<RequestFailure> failure_;
};

}  // namespace monitor::http
