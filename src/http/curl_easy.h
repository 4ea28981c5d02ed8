// Owning wrappers of libcurl handles whose calls throw on failure.
#pragma once

#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace monitor::http {

/** A failure of the HTTP client machinery itself (not of a request). */
class HttpClientError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** Owns one libcurl easy handle. The handle's connection cache survives Reset(), so requests
 *  made one after another to the same host share one TCP (and TLS) connection while every
 *  option of the previous request is gone. */
class CurlEasy {
  public:
    /** Throws HttpClientError when libcurl cannot create a handle. */
    CurlEasy();
    ~CurlEasy();
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const noexcept { return handle_; }
    /** Back to libcurl's defaults; connections stay cached. */
    void Reset() noexcept;

    /** curl_easy_setopt; throws HttpClientError when libcurl refuses the option or its value. */
    template <typename T>
    void SetOption(CURLoption option, T value) {
        Check(curl_easy_setopt(handle_, option, value), "set an option of the request");
    }
    /** curl_easy_getinfo of a piece of the last transfer, as `T` (long, curl_off_t, char*...);
     *  throws HttpClientError when libcurl cannot give it. */
    template <typename T>
    T Info(CURLINFO info) const {
        T value{};
        Check(curl_easy_getinfo(handle_, info, &value), "read a figure of the transfer");
        return value;
    }

  private:
    static void Check(CURLcode code, const char* what);

    CURL* handle_ = nullptr;
};

/** Owns a libcurl header list (curl_slist). */
class CurlHeaderList {
  public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(CurlHeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
    CurlHeaderList& operator=(CurlHeaderList&&) = delete;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    /** Adds one "Name: value" line; throws HttpClientError when out of memory. */
    void Append(const std::string& line);
    curl_slist* get() const noexcept { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

}  // namespace monitor::http
