#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/cp1252.h"
#include "common/platform.h"
#include "common/text.h"
#include "http/proxy.h"
#include "http/rest_client.h"
#include "http/url.h"

namespace monitor::http {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kAccept = "application/json, text/plain; q=0.9, text/html;q=0.8,";
constexpr const char* kAcceptCharset = "utf-8, *;q=0.8";
// Below the keep-alive time-out common servers use (5 s), so an idle connection is seldom
// found dead when it is taken up again.
constexpr long kMaxConnectionAgeSeconds = 4;

// Rounded up: a phase that completed never counts 0.
std::int64_t Microseconds(SteadyClock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return (ns + 999) / 1000;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

// A header line's parts, without the line break.
std::string_view TrimLine(std::string_view text) {
    return Trim(text, " \t\r\n");
}

// What the callbacks of one transfer share.
struct Transfer {
    std::uint64_t maxBodyBytes = kMaxResponseBytes;
    std::chrono::milliseconds readTimeout{0};

    std::string body;
    std::uint64_t headerBytes = 0;
    std::vector<RestHeader> headers;
    std::string reason;  // of the last status line
    std::string abortReason;

    // The read time-out counts from the moment the request is sent, restarting with every
    // byte that moves; the connect time-out covers what comes before.
    bool sent = false;
    // A sale movement goes out at most once per execution: see OnRequestReady.
    bool refuseResend = false;
    bool answeredSinceSent = false;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    void Touch() { lastActivity = SteadyClock::now(); }
    // Before each perform: a redirect's answer is not the one to keep.
    void NewExchange() {
        body.clear();
        headers.clear();
        reason.clear();
        headerBytes = 0;
        lastDown = 0;
        lastUp = 0;
        Touch();
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.Touch();
    if (t.body.size() + n > t.maxBodyBytes) {
        t.abortReason = "the answer is larger than " + SizeText(t.maxBodyBytes);
        return 0;  // libcurl ends the transfer
    }
    t.body.append(data, n);
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t.Touch();
    t.headerBytes += n;
    if (t.headerBytes > kMaxHeaderBytes) {
        t.abortReason = "the answer's headers are larger than " + SizeText(kMaxHeaderBytes);
        return 0;
    }
    const std::string_view line = TrimLine(std::string_view(data, n));
    if (line.starts_with("HTTP/")) {
        t.answeredSinceSent = true;
        // A new answer begins (after a redirect or an interim 1xx): forget the previous one.
        t.headers.clear();
        t.reason.clear();
        const std::size_t codeStart = line.find(' ');
        const std::size_t reasonStart =
            codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        if (reasonStart != std::string_view::npos)
            t.reason = TrimLine(line.substr(reasonStart + 1));
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        t.headers.push_back({std::string(TrimLine(line.substr(0, colon))),
                             std::string(TrimLine(line.substr(colon + 1)))});
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.sent || t.readTimeout.count() <= 0) return 0;
    if (down != t.lastDown || up != t.lastUp) {
        t.lastDown = down;
        t.lastUp = up;
        t.Touch();
        return 0;
    }
    if (SteadyClock::now() - t.lastActivity >= t.readTimeout) {
        t.abortReason =
            "read timed out: no data for " + std::to_string(t.readTimeout.count()) + " ms";
        return 1;
    }
    return 0;
}

int OnRequestReady(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    // libcurl sends a request again by itself when a kept-alive connection turns out dead
    // before any answer byte. The service may have taken the first one all the same, so a
    // movement would arrive twice with one logst row: end the exchange instead, as a lost
    // answer, and the sale is offered again at the next check. A redirect has an answer first.
    if (t.refuseResend && t.sent && !t.answeredSinceSent) {
        t.abortReason = "the connection was lost before an answer; the request was not sent again";
        return CURL_PREREQFUNC_ABORT;
    }
    t.sent = true;
    t.answeredSinceSent = false;
    t.Touch();
    return CURL_PREREQFUNC_OK;
}

std::string VersionText(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0:
            return "HTTP/1.0";
        case CURL_HTTP_VERSION_2_0:
            return "HTTP/2.0";
        case CURL_HTTP_VERSION_3:
            return "HTTP/3.0";
        default:
            return "HTTP/1.1";
    }
}

std::string StandardReason(int status) {
    switch (status) {
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return {};
    }
}

std::string HeaderLine(const std::string& name, const std::string& value) {
    const auto breaksLine = [](char c) { return c == '\r' || c == '\n'; };
    if (name.empty() ||
        std::ranges::any_of(name, [&](char c) { return breaksLine(c) || c == ':'; }) ||
        std::ranges::any_of(value, [&](char c) { return breaksLine(c) || c == '\0'; })) {
        throw RestRequestFailed("the header \"" + name + "\" cannot be sent as given");
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line.append(name);
    if (value.empty()) {
        line += ';';
    } else {
        line.append(": ").append(value);
    }
    return line;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme, host and port of a URL as libcurl reads it (port always given), in lower case.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<Origin> OriginOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        const auto part = [parsed](CURLUPart which, unsigned flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(parsed, which, &text, flags) != CURLUE_OK) return std::nullopt;
            std::string value = ToLowerAscii(text);
            curl_free(text);
            return value;
        };
        auto scheme = part(CURLUPART_SCHEME, 0);
        auto host = part(CURLUPART_HOST, 0);
        auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (scheme && host && port) origin = Origin{*scheme, *host, *port};
    }
    curl_url_cleanup(parsed);
    return origin;
}

// Why a redirect to `target` may not be followed; empty when it may.
std::string RedirectProblem(bool post, long status, const std::optional<Origin>& configured,
                            const std::string& target) {
    if (post && status != 307 && status != 308) {
        return "a " + std::to_string(status) +
               " redirect would send the POST again as a GET without its body";
    }
    const std::optional<Origin> to = OriginOf(target);
    if (!configured || !to) return "the redirect's address cannot be read";
    const bool same = to->scheme == configured->scheme && to->host == configured->host &&
                      to->port == configured->port;
    const bool upgrade = configured->scheme == "http" && to->scheme == "https" &&
                         to->host == configured->host && to->port == "443";
    if (same || upgrade) return {};
    return "it leaves " + configured->scheme + "://" + configured->host + ":" + configured->port +
           ", and the request goes nowhere else";
}

FailureKind KindOf(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_CONNECT:
            return FailureKind::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
            return FailureKind::NameNotFound;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::Proxy;
        case CURLE_OPERATION_TIMEDOUT:
            return FailureKind::TimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return FailureKind::Reset;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return FailureKind::Tls;
        case CURLE_TOO_MANY_REDIRECTS:
            return FailureKind::TooManyRedirects;
        default:
            return FailureKind::Other;
    }
}

// Why a perform got no answer: its kind and the reason, the proxy named when one was in play.
RequestFailure NoAnswer(CurlEasy& handle, CURLcode rc, const char* errorText,
                        const Transfer& transfer, const std::string& url,
                        const std::optional<Proxy>& proxy) {
    RequestFailure failure{KindOf(rc), transfer.abortReason};
    if (failure.reason.empty() && rc == CURLE_FILESIZE_EXCEEDED) {
        failure.reason = "the answer is larger than " + SizeText(transfer.maxBodyBytes);
    }
    if (failure.reason.empty() && rc == CURLE_OUT_OF_MEMORY && errorText[0] == '\0') {
        // libcurl refuses a header line beyond its own bound (100 KB) this way, unexplained.
        failure.reason = "the answer holds a header line that is too long, or memory ran out";
    }
    if (failure.reason.empty()) {
        failure.reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    }
    if (transfer.abortReason.starts_with("read timed out")) failure.kind = FailureKind::TimedOut;
    if (transfer.abortReason.starts_with("the connection was lost")) {
        failure.kind = FailureKind::Reset;
    }
    if (!proxy) return failure;

    const std::string named =
        "the proxy " + WithoutUserInfo(proxy->url) + " (from " + proxy->source + ")";
    long tunnelStatus = 0;
    try {
        tunnelStatus = handle.Info<long>(CURLINFO_HTTP_CONNECTCODE);
    } catch (const HttpClientError&) {
    }
    const std::optional<Origin> host = OriginOf(url);
    const std::string where = host ? host->host + ":" + host->port : url;
    if (tunnelStatus >= 300) {
        failure.kind = FailureKind::Proxy;
        failure.reason = named + " refused the way to " + where + " with status " +
                         std::to_string(tunnelStatus) + ": " + failure.reason;
    } else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY) {
        failure.kind = FailureKind::Proxy;
        failure.reason = named + " cannot be reached: " + failure.reason;
    } else {
        failure.reason += " (through " + named + ")";
    }
    return failure;
}

}  // namespace

void RestRequest::ResetToDefaults() noexcept {
    method_ = TRESTRequestMethod::rmGET;
    resource_.clear();
    connectTimeoutMs_ = 0;
    readTimeoutMs_ = 0;
    params_.clear();
    performance_ = ExecutionPerformance{};
    failure_.reset();
}

std::string RestRequest::FullURL() const {
    return EncodeUrl(JoinUrl(client_->BaseURL(), resource_));
}

void RestRequest::Fail(FailureKind kind, const std::string& reason) {
    failure_ = RequestFailure{kind, reason};
}

// The options every request of the client shares, set once on the handle: libcurl keeps them
// from one transfer to the next. What differs between requests is set by each execution.
void RestClient::SetUp(CurlEasy& handle) {
    handle.SetOption(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by Execute, one by one, so that each is judged before anything is
    // sent.
    handle.SetOption(CURLOPT_FOLLOWLOCATION, 0L);
    handle.SetOption(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    handle.SetOption(CURLOPT_NOSIGNAL, 1L);
    handle.SetOption(CURLOPT_SSL_VERIFYPEER, 1L);
    handle.SetOption(CURLOPT_SSL_VERIFYHOST, 2L);
    handle.SetOption(CURLOPT_MAXAGE_CONN, kMaxConnectionAgeSeconds);
    handle.SetOption(CURLOPT_NOPROXY, "");
    handle.SetOption(CURLOPT_WRITEFUNCTION, &OnBody);
    handle.SetOption(CURLOPT_HEADERFUNCTION, &OnHeader);
    handle.SetOption(CURLOPT_NOPROGRESS, 0L);
    handle.SetOption(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    handle.SetOption(CURLOPT_PREREQFUNCTION, &OnRequestReady);
}

namespace {

// The body of a request: its first body parameter, encoded unless told otherwise, in
// Windows-1252, the code page the service reads bodies in. The documents are ASCII, which the
// code page holds as it is, so their text is sent as it stands, without a copy.
struct RequestBody {
    std::string_view bytes;
    std::string type;
    std::string converted;  // what `bytes` points to when the text had to change
};

// Eight bytes at a time: a sale's body is a few kilobytes and is scanned once per request.
bool IsAscii(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & kHighBits) != 0) return false;
    }
    for (; i < text.size(); ++i) {
        if ((text[i] & 0x80) != 0) return false;
    }
    return true;
}

RequestBody BodyOf(const std::vector<TRESTRequestParameter>& params) {
    RequestBody body;
    for (const TRESTRequestParameter& p : params) {
        if (p.kind != TRESTRequestParameterKind::pkREQUESTBODY) continue;
        body.type = p.contentType;
        const std::string_view text = p.value;
        if (!p.doNotEncode) {
            body.converted = Utf8ToCp1252(PercentEncode(p.value));
            body.bytes = body.converted;
        } else if (!IsAscii(text)) {
            body.converted = Utf8ToCp1252(text);
            body.bytes = body.converted;
        } else {
            body.bytes = text;
        }
        break;
    }
    return body;
}

// Whatever way an execution ends, the handle keeps no pointer into its frame.
class FrameOptions {
  public:
    explicit FrameOptions(CurlEasy& handle) noexcept : handle_(handle) {}
    FrameOptions(const FrameOptions&) = delete;
    FrameOptions& operator=(const FrameOptions&) = delete;
    ~FrameOptions() {
        CURL* h = handle_.get();
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
        curl_easy_setopt(h, CURLOPT_PREREQDATA, static_cast<void*>(nullptr));
    }

  private:
    CurlEasy& handle_;
};

struct RequestOptions {
    int connectMs;
    int ceilingMs;
    bool post;
    const CurlHeaderList& headers;
    std::string_view body;
    Transfer& transfer;
    char* errorText;  // CURL_ERROR_SIZE bytes
};

// Every option a request may set differently, set each time: nothing of the previous request
// survives, while the handle's connections do. The address and the proxy are set per exchange.
void SetRequestOptions(CurlEasy& handle, const RequestOptions& o) {
    handle.SetOption(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectMs));
    handle.SetOption(CURLOPT_TIMEOUT_MS, static_cast<long>(o.ceilingMs));
    handle.SetOption(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.transfer.maxBodyBytes));
    handle.SetOption(CURLOPT_HTTPHEADER, o.headers.get());
    handle.SetOption(CURLOPT_ERRORBUFFER, o.errorText);
    for (const CURLoption data :
         {CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_XFERINFODATA, CURLOPT_PREREQDATA}) {
        handle.SetOption(data, static_cast<void*>(&o.transfer));
    }
    if (o.post) {
        handle.SetOption(CURLOPT_POST, 1L);
        handle.SetOption(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
        handle.SetOption(CURLOPT_POSTFIELDS, o.body.data());
    } else {
        handle.SetOption(CURLOPT_HTTPGET, 1L);
    }
}

std::string TooManyRedirectsReason(const std::string& target) {
    return "more than " + std::to_string(kMaxRedirects) + " redirects in a row, the last to " +
           WithoutUserInfo(target);
}

// Why a redirect is not followed: its status line, where it led and why not there.
std::string RedirectRefusedReason(CurlEasy& handle, long status, const Transfer& transfer,
                                  const std::string& target, const std::string& problem) {
    const std::string line = VersionText(handle.Info<long>(CURLINFO_HTTP_VERSION)) + " " +
                             std::to_string(status) + " " + transfer.reason;
    return "redirect not followed: " + std::string(TrimLine(line)) + " to " +
           WithoutUserInfo(target) + " (" + problem + ")";
}

}  // namespace

// The request's own headers (its header parameters), then the ones every request carries.
CurlHeaderList RestRequest::Headers(bool post, const std::string& bodyType) const {
    CurlHeaderList headers;
    for (const TRESTRequestParameter& p : params_) {
        if (p.kind != TRESTRequestParameterKind::pkHTTPHEADER) continue;
        headers.Append(HeaderLine(p.name, p.doNotEncode ? p.value : PercentEncode(p.value)));
    }
    headers.Append(HeaderLine("Accept", kAccept));
    headers.Append(HeaderLine("Accept-Charset", kAcceptCharset));
    if (post) {
        const std::string& type =
            !client_->ContentType().empty() ? client_->ContentType() : bodyType;
        if (!type.empty()) headers.Append(HeaderLine("Content-Type", type));
        headers.Append("Expect:");  // no "100-continue" round trip
    }
    return headers;
}

void RestRequest::Execute() {
    const auto start = SteadyClock::now();
    performance_ = ExecutionPerformance{};
    failure_.reset();
    response_->ResetToDefaults();

    const bool post = method_ == TRESTRequestMethod::rmPOST;
    const std::string configuredUrl = FullURL();
    std::string url = configuredUrl;
    const RequestBody body = BodyOf(params_);
    const CurlHeaderList headers = Headers(post, body.type);

    const int connectMs = connectTimeoutMs_ > 0 ? connectTimeoutMs_ : client_->ConnectTimeout();
    const int readMs = readTimeoutMs_ > 0 ? readTimeoutMs_ : client_->ReadTimeout();
    Transfer transfer;
    transfer.maxBodyBytes = client_->MaxResponseBytes();
    transfer.readTimeout = std::chrono::milliseconds(readMs);
    transfer.refuseResend = post;
    char errorText[CURL_ERROR_SIZE] = {};

    CurlEasy& handle = client_->Handle();
    const FrameOptions frameOptions(handle);
    SetRequestOptions(handle, {.connectMs = connectMs,
                               .ceilingMs = client_->TransferCeiling(),
                               .post = post,
                               .headers = headers,
                               .body = body.bytes,
                               .transfer = transfer,
                               .errorText = errorText});

    const auto handedOver = SteadyClock::now();
    performance_.preProcessingUs = Microseconds(handedOver - start);
    long status = 0;
    std::int64_t exchangeUs = 0;
    for (int redirects = 0;; ++redirects) {
        const std::optional<Proxy> proxy =
            client_->Proxies() ? client_->Proxies()(url) : std::optional<Proxy>();
        handle.SetOption(CURLOPT_URL, url.c_str());
        // Through a proxy, always a tunnel: whatever answers is then the service itself, and a
        // proxy's refusal is told apart from the service's.
        handle.SetOption(CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
        handle.SetOption(CURLOPT_HTTPPROXYTUNNEL, proxy ? 1L : 0L);
        transfer.NewExchange();
        errorText[0] = '\0';
        const CURLcode rc = curl_easy_perform(handle.get());
        if (rc != CURLE_OK) {
            const RequestFailure failure = NoAnswer(handle, rc, errorText, transfer, url, proxy);
            Fail(failure.kind, failure.reason);
            throw RestRequestFailed(failure.reason, failure.kind);
        }
        exchangeUs += handle.Info<curl_off_t>(CURLINFO_TOTAL_TIME_T);
        status = handle.Info<long>(CURLINFO_RESPONSE_CODE);
        const char* next = IsRedirect(status) ? handle.Info<char*>(CURLINFO_REDIRECT_URL) : nullptr;
        if (next == nullptr) break;  // an answer to take, a 3xx without Location included
        const std::string target = next;
        const std::string problem = RedirectProblem(post, status, OriginOf(configuredUrl), target);
        if (!problem.empty()) {
            const std::string reason =
                RedirectRefusedReason(handle, status, transfer, target, problem);
            response_->Fill(static_cast<int>(status), transfer.reason,
                            VersionText(handle.Info<long>(CURLINFO_HTTP_VERSION)),
                            std::move(transfer.headers), std::move(transfer.body));
            Fail(FailureKind::RedirectRefused, reason);
            throw RedirectRefused(reason);
        }
        if (redirects == kMaxRedirects) {
            const std::string reason = TooManyRedirectsReason(target);
            Fail(FailureKind::TooManyRedirects, reason);
            throw RestRequestFailed(reason, FailureKind::TooManyRedirects);
        }
        url = target;
    }
    const auto answered = SteadyClock::now();

    performance_.executionUs = exchangeUs;
    performance_.connectUs = handle.Info<curl_off_t>(CURLINFO_CONNECT_TIME_T);
    performance_.startTransferUs = handle.Info<curl_off_t>(CURLINFO_STARTTRANSFER_TIME_T);
    const std::string versionText = VersionText(handle.Info<long>(CURLINFO_HTTP_VERSION));
    const std::string reason =
        transfer.reason.empty() ? StandardReason(static_cast<int>(status)) : transfer.reason;
    response_->Fill(static_cast<int>(status), reason, versionText, std::move(transfer.headers),
                    std::move(transfer.body));
    if (status >= 500) {
        throw HttpProtocolError(static_cast<int>(status),
                                versionText + " " + std::to_string(status) + " " + reason);
    }
    performance_.postProcessingUs = Microseconds(SteadyClock::now() - answered);
}

}  // namespace monitor::http
