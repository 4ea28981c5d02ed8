// Requests that get no answer keep their reason and its kind; the store's proxy from the
// environment, through a real tinyproxy on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "http/proxy.h"
#include "support/http_fixture.h"
#include "support/tiny_proxy.h"

namespace monitor::http {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::HttpFixture;
using ::testing::StartsWith;
using testing::TinyProxy;
using namespace std::chrono_literals;

class NoAnswerTest : public ::testing::Test, public HttpFixture {};

int PortWithNobody() {
    sandbox::SandboxServer gone;
    return gone.Port();
}

TEST_F(NoAnswerTest, EachFailureKeepsItsKindAndReason) {
    server.On("GET", "/reset", Reply::Close());
    Reply slow = Reply::Json(200, "{}");
    slow.delay = 2s;
    server.On("GET", "/slow", slow);
    const std::string nobody = "http://127.0.0.1:" + std::to_string(PortWithNobody());
    struct Case {
        const char* name;
        std::string base;
        const char* resource;
        FailureKind kind;
        const char* reason;  // part of it
    };
    const Case cases[] = {
        {"refused", nobody, "x", FailureKind::Refused, "Couldn't connect"},
        {"closed without an answer", server.BaseUrl(), "reset", FailureKind::Reset, "Empty reply"},
        {"silent past the read time-out", server.BaseUrl(), "slow", FailureKind::TimedOut,
         "read timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(TRESTRequestMethod::rmGET, c.resource, c.base);
        client.SetReadTimeout(300);
        const std::string error = Execute();
        EXPECT_THAT(error, StartsWith("REST request failed: "));
        ASSERT_TRUE(request.Failure().has_value());
        EXPECT_EQ(request.Failure()->kind, c.kind);
        EXPECT_THAT(request.Failure()->reason, HasSubstr(c.reason));
        EXPECT_EQ(error, "REST request failed: " + request.Failure()->reason);
        EXPECT_EQ(response.StatusCode(), 0);
    }
    Get("/nothing-scripted");
    EXPECT_EQ(Execute(), "");
    EXPECT_FALSE(request.Failure().has_value()) << "an answer clears the last failure";
}

class ProxyTest : public ::testing::Test, public HttpFixture {
  protected:
    void Through(const std::string& proxyUrl) {
        client.SetProxyLookup([proxyUrl](std::string_view) -> std::optional<Proxy> {
            return Proxy{proxyUrl, "http_proxy"};
        });
    }
};

TEST_F(ProxyTest, ARequestGoesThroughTheProxyAsATunnel) {
    TinyProxy proxy;
    server.On("POST", "/vendas", Reply::Json(200, "{}"));
    Post("/vendas", R"({"Total":1})");
    Through(proxy.Url());
    EXPECT_EQ(Execute(), "");
    EXPECT_EQ(response.StatusCode(), 200);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].body, R"({"Total":1})");
    EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(server.Port())));
}

TEST_F(ProxyTest, AProxyThatRefusesOrIsAbsentIsNamed) {
    TinyProxy refusing(TinyProxy::Clients::Refused);
    const std::string absent = "http://127.0.0.1:" + std::to_string(PortWithNobody());
    struct Case {
        const char* name;
        std::string proxy;
        const char* reason;
    };
    const Case cases[] = {
        {"refusing", refusing.Url(), "refused the way to 127.0.0.1:"},
        {"absent", absent, "cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Get("/promocoes");
        Through(c.proxy);
        EXPECT_THAT(Execute(), HasSubstr("the proxy " + c.proxy + " (from http_proxy) "));
        ASSERT_TRUE(request.Failure().has_value());
        EXPECT_EQ(request.Failure()->kind, FailureKind::Proxy);
        EXPECT_THAT(request.Failure()->reason, HasSubstr(c.reason));
        EXPECT_EQ(response.StatusCode(), 0) << "a proxy's refusal is not the service's answer";
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProxyFromEnvironment, ReadsTheVariablesAsLibcurlDoes) {
    struct Case {
        const char* name;
        const char* https;
        const char* http;
        const char* httpUpper;
        const char* all;
        const char* noProxy;
        const char* url;
        const char* expected;  // nullptr: straight to the host
    };
    const Case cases[] = {
        {"https", "http://p:3128", nullptr, nullptr, nullptr, nullptr, "https://api.example/x",
         "http://p:3128"},
        {"http", nullptr, "http://p:8080", nullptr, nullptr, nullptr, "http://api.example",
         "http://p:8080"},
        {"HTTP_PROXY is ignored", nullptr, nullptr, "http://evil:1", nullptr, nullptr,
         "http://api.example", nullptr},
        {"https_proxy does not serve http", "http://p:3128", nullptr, nullptr, nullptr, nullptr,
         "http://api.example", nullptr},
        {"all_proxy", nullptr, nullptr, nullptr, "http://all:1", nullptr, "https://api.example",
         "http://all:1"},
        {"no_proxy names the host", "http://p:3128", nullptr, nullptr, nullptr,
         "localhost, api.example", "https://api.example:8443/x", nullptr},
        {"no_proxy names a parent domain", "http://p:3128", nullptr, nullptr, nullptr, ".example",
         "https://api.example", nullptr},
        {"no_proxy is not a bare suffix", "http://p:3128", nullptr, nullptr, nullptr, "example",
         "https://myexample/", "http://p:3128"},
        {"no_proxy star", "http://p:3128", nullptr, nullptr, nullptr, "*", "https://api.example",
         nullptr},
        {"user information is no host", "http://p:3128", nullptr, nullptr, nullptr, "api.example",
         "https://u:p@other.example/", "http://p:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv https("https_proxy", c.https);
        const ScopedEnv httpsUpper("HTTPS_PROXY", nullptr);
        const ScopedEnv http("http_proxy", c.http);
        const ScopedEnv httpUpper("HTTP_PROXY", c.httpUpper);
        const ScopedEnv all("all_proxy", c.all);
        const ScopedEnv allUpper("ALL_PROXY", nullptr);
        const ScopedEnv noProxy("no_proxy", c.noProxy);
        const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
        const std::optional<Proxy> proxy = ProxyFromEnvironment(c.url);
        if (c.expected == nullptr) {
            EXPECT_FALSE(proxy.has_value()) << proxy->url;
        } else {
            ASSERT_TRUE(proxy.has_value());
            EXPECT_EQ(proxy->url, c.expected);
        }
    }
}

}  // namespace
}  // namespace monitor::http
