/*
 * Wraps libcurl: the library is initialised once per process, each CurlEasy and CurlHeaderList
 * owns one handle or list and frees it, and failing libcurl codes become HttpClientError.
 */
#include "http/curl_easy.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace monitor::http {
namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // If this throws, call_once leaves the flag unset, so the next CurlEasy tries
        // initialisation again.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpClientError("the HTTP client library could not be initialised");
        }
    });
}

}  // namespace

CurlEasy::CurlEasy() {
    GlobalInit();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) throw HttpClientError("the HTTP client could not be created");
}

CurlEasy::~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        // The handle held until now is cleaned up before the other one's is taken; a self-move
        // changes nothing.
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void CurlEasy::Reset() noexcept {
    if (handle_ != nullptr) curl_easy_reset(handle_);
}

void CurlEasy::Check(CURLcode code, const char* what) {
    if (code != CURLE_OK) {
        // Gives messages such as "the HTTP client could not set an option of the request: "
        // followed by libcurl's own text.
        throw HttpClientError(std::string("the HTTP client could not ") + what + ": " +
                              curl_easy_strerror(code));
    }
}

CurlHeaderList::~CurlHeaderList() {
    if (list_ != nullptr) curl_slist_free_all(list_);
}

void CurlHeaderList::Append(const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list intact, so list_ is
    // replaced only on success and still belongs to the destructor.
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (next == nullptr) throw HttpClientError("out of memory while building the request headers");
    list_ = next;
}

}  // namespace monitor::http
