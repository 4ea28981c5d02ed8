/*
 * Holds the client's settings, the fields of a response and the timing sum. A response is filled
 * in one call from an arrived answer: its body is decoded once, and the JSON tree is built only
 * when first asked for.
 */
#include "http/rest_client.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"
#include "http/charset.h"
#include "json/json_value.h"

namespace monitor::http {
namespace {}  // namespace

RestClient::RestClient() {
    SetUp(handle_);
}

void RestClient::ResetToDefaults() noexcept {
    baseUrl_.clear();
    contentType_.clear();
    connectTimeoutMs_ = 0;
    readTimeoutMs_ = 0;
    // The proxy lookup and the libcurl handle, with its cached connections, are left as they are.
    maxResponseBytes_ = kMaxResponseBytes;
    transferCeilingMs_ = kTransferCeilingMs;
}

void RestResponse::ResetToDefaults() noexcept {
    statusCode_ = 0;
    statusText_.clear();
    version_.clear();
    headers_.clear();
    raw_.clear();
    rawIsContent_ = false;
    content_.clear();
    jsonParsed_ = false;
    json_.reset();
}

std::string RestResponse::HeaderValue(std::string_view name) const {
    // Searches from the end, so when a name repeats the last header wins.
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it) {
        if (EqualIgnoringCase(it->name, name)) return it->value;
    }
    return {};
}

void RestResponse::Fill(int statusCode, std::string statusText, std::string version,
                        std::vector<RestHeader> headers, std::string raw) {
    // This also clears the JSON cache, so no tree from an earlier answer outlives it.
    ResetToDefaults();
    statusCode_ = statusCode;
    statusText_ = std::move(statusText);
    version_ = std::move(version);
    headers_ = std::move(headers);
    content_ = DecodeBody(raw, CharsetOf(HeaderValue("Content-Type")));
    // One copy of a large body is enough when decoding changed nothing.
    rawIsContent_ = content_ == raw;
    if (!rawIsContent_) raw_ = std::move(raw);
}

const json::JsonValue* RestResponse::JSONValue() const {
    if (!jsonParsed_) {
        // Parsed at most once: an empty body or invalid JSON leaves null and is not tried again.
        // The mutable fields let this const call cache the result.
        if (!content_.empty()) json_ = json::Parse(content_);
        jsonParsed_ = true;
    }
    return json_ ? &*json_ : nullptr;
}

int ExecutionPerformance::TotalMs() const noexcept {
    const std::int64_t us = preProcessingUs + executionUs + postProcessingUs;
    // Adding 500 rounds to the nearest millisecond: 1499 µs gives 1 ms and 1500 µs gives 2 ms.
    return static_cast<int>((us + 500) / 1000);
}

}  // namespace monitor::http
