// The REST client over libcurl against the sandbox service on loopback: outcomes, time-outs,
// connection reuse, and answers that must not take the client down.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/http_fixture.h"

namespace monitor::http {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::HttpFixture;
using testing::SecondsTaken;
using ::testing::StartsWith;
using namespace std::chrono_literals;

class RestClientTest : public ::testing::Test, public HttpFixture {};

TEST_F(RestClientTest, ExecuteOutcomesByStatus) {
    server.On("GET", "/json200", Reply::Json(200, R"({"a":1})"));
    server.On("GET", "/json404", Reply::Json(404, R"({"erro":"nao existe"})"));
    server.On("GET", "/text404", Reply::Text(404, "Not here"));
    server.On("GET", "/created", Reply::Json(201, ""));
    server.On("GET", "/boom", Reply::Text(500, "boom"));
    server.On("GET", "/busy", Reply::Json(503, R"({"retry":true})"));
    Reply moved = Reply::Text(301, "");
    moved.headers.push_back({"Location", "/json200"});
    server.On("GET", "/moved", moved);
    struct Case {
        const char* path;
        std::string error;  // empty: Execute returns normally
        int status;
        std::string content;
        bool json;
    };
    const Case cases[] = {
        {"/json200", "", 200, R"({"a":1})", true},
        {"/json404", "", 404, R"({"erro":"nao existe"})", true},
        {"/text404", "", 404, "Not here", false},
        {"/created", "", 201, "", false},
        {"/moved", "", 200, R"({"a":1})", true},
        {"/boom", "HTTP/1.1 500 Internal Server Error", 500, "boom", false},
        {"/busy", "HTTP/1.1 503 Service Unavailable", 503, R"({"retry":true})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Get(c.path);
        EXPECT_EQ(Execute(), c.error);
        EXPECT_EQ(response.StatusCode(), c.status);
        EXPECT_EQ(response.Content(), c.content);
        EXPECT_EQ(response.JSONValue() != nullptr, c.json);
    }
}

TEST_F(RestClientTest, ServerErrorIsAnHttpProtocolErrorCarryingTheStatus) {
    server.On("GET", "/boom", Reply::Text(502, "upstream"));
    Get("/boom");
    try {
        request.Execute();
        FAIL() << "no error raised";
    } catch (const HttpProtocolError& e) {
        EXPECT_EQ(e.StatusCode(), 502);
        EXPECT_STREQ(e.what(), "HTTP/1.1 502 Bad Gateway");
    }
    EXPECT_EQ(response.StatusCode(), 502);
    EXPECT_EQ(response.Content(), "upstream");
}

TEST_F(RestClientTest, RefusedConnectionFailsWithoutAnAnswer) {
    int port = 0;
    {
        sandbox::SandboxServer gone;
        port = gone.Port();
    }
    Prepare(TRESTRequestMethod::rmGET, "x", "http://127.0.0.1:" + std::to_string(port));
    EXPECT_THAT(Execute(), StartsWith("REST request failed: "));
    EXPECT_EQ(response.StatusCode(), 0);
    EXPECT_EQ(response.Content(), "");
    EXPECT_EQ(response.JSONValue(), nullptr);
}

TEST_F(RestClientTest, EmptyBaseUrlFailsAsARequestWithoutHost) {
    Prepare(TRESTRequestMethod::rmGET, "api-minoristas/x", "");
    EXPECT_THAT(Execute(), StartsWith("REST request failed: "));
    EXPECT_EQ(response.StatusCode(), 0);
}

TEST_F(RestClientTest, ReadTimeoutIsAboutSilenceNotTheWholeTransfer) {
    // Scaled down from the 5 s of the service: a 1 s read time-out.
    server.On("GET", "/steady", Reply::Endless(16, 300ms));  // never a second without a byte
    server.On("GET", "/stalls", Reply::Endless(16, 4000ms));
    Get("/steady");
    request.SetReadTimeout(1000);
    client.SetMaxResponseBytes(9 * 16);
    std::string error;
    double seconds = SecondsTaken([&] { error = Execute(); });
    EXPECT_EQ(error, "REST request failed: the answer is larger than 144 bytes");
    EXPECT_GT(seconds, 2.0);

    Get("/stalls");
    request.SetReadTimeout(1000);
    seconds = SecondsTaken([&] { error = Execute(); });
    EXPECT_EQ(error, "REST request failed: read timed out: no data for 1000 ms");
    EXPECT_LT(seconds, 3.5);
}

TEST_F(RestClientTest, SendsTheBodyInWindows1252AndNoExpectHeader) {
    server.On("POST", "/mov", Reply::Json(200, "{}"));
    const std::string body =
        "{\"d\":\"a\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xE6\x97\xA5\"," + std::string(2000, ' ') + "}";
    Post("/mov", body);
    ASSERT_EQ(Execute(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const sandbox::ReceivedRequest& r = requests[0];
    EXPECT_EQ(r.body, "{\"d\":\"a\xE7\xE3o \x80 ?\"," + std::string(2000, ' ') + "}");
    EXPECT_EQ(r.HeaderValue("Content-Type"), "application/json");
    EXPECT_EQ(r.HeaderValue("Content-Length"), std::to_string(r.body.size()));
    EXPECT_FALSE(r.HasHeader("Expect"));
    EXPECT_EQ(r.HeaderValue("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
    EXPECT_EQ(r.HeaderValue("Accept-Charset"), "utf-8, *;q=0.8");
}

TEST_F(RestClientTest, GetCarriesNoBodyAndNoContentType) {
    server.On("GET", "/q", Reply::Json(200, "{}"));
    Get("/q");
    ASSERT_EQ(Execute(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_FALSE(requests[0].HasHeader("Content-Type"));
    EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
}

TEST_F(RestClientTest, UrlIsJoinedAndReEncodedOnTheWire) {
    server.On("GET", "/api/x y/{z}", Reply::Json(200, "{}"));
    server.On("GET", "/list", Reply::Json(200, "{}"));
    struct Case {
        std::string base;
        std::string resource;
        std::string target;
    };
    const Case cases[] = {
        {"/api", "x y/{z}", "/api/x%20y/%7Bz%7D"},
        {"/api/", "x y/{z}", "/api/x%20y/%7Bz%7D"},
        {"/list", "?estado=ACEPTADA", "/list?estado=ACEPTADA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " + " + c.resource);
        server.ClearRequests();
        Prepare(TRESTRequestMethod::rmGET, c.resource, server.BaseUrl() + c.base);
        EXPECT_EQ(Execute(), "");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
    }
}

TEST_F(RestClientTest, DecodesTheAnswerByItsDeclaredCharset) {
    Reply latin = Reply::Text(404, "n\xE3o encontrado");
    latin.contentType = "text/plain; charset=windows-1252";
    server.On("GET", "/latin", latin);
    Get("/latin");
    ASSERT_EQ(Execute(), "");
    EXPECT_EQ(response.Content(), "n\xC3\xA3o encontrado");
    EXPECT_EQ(response.RawBytes(), "n\xE3o encontrado");
}

TEST_F(RestClientTest, TimingCountsThePhasesThatCompleted) {
    const auto delay = 300ms;
    struct Case {
        const char* path;
        Reply reply;
        bool exchangeCounted;
        bool processingCounted;
    };
    Reply ok = Reply::Json(200, "{}");
    Reply notFound = Reply::Json(404, R"({"a":1})");
    Reply failed = Reply::Text(500, "x");
    const Case cases[] = {
        {"/ok", ok, true, true},
        {"/notfound", notFound, true, true},
        {"/failed", failed, true, false},
        {"/closed", Reply::Close(), false, false},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.path);
        c.reply.delay = delay;
        server.On("GET", c.path, c.reply);
        Get(c.path);
        Execute();
        const ExecutionPerformance& p = request.Performance();
        EXPECT_GT(p.preProcessingUs, 0);
        EXPECT_EQ(p.executionUs > 0, c.exchangeCounted);
        EXPECT_EQ(p.postProcessingUs > 0, c.processingCounted);
        if (c.exchangeCounted) {
            EXPECT_GE(p.TotalMs(), 300);
        } else {
            EXPECT_LT(p.TotalMs(), 300);
        }
    }
}

TEST_F(RestClientTest, ConsecutiveRequestsShareOneConnection) {
    server.On("GET", "/q", Reply::Json(200, "{}"));
    for (int i = 0; i < 10; ++i) {
        Get("/q");
        ASSERT_EQ(Execute(), "") << "request " << i;
    }
    EXPECT_EQ(server.RequestCount(), 10u);
    EXPECT_EQ(server.AcceptedConnections(), 1);
}

TEST_F(RestClientTest, PostIsNotResentWhenItsConnectionDiesUnanswered) {
    server.On("GET", "/ping", Reply::Json(200, "{}"));
    server.On("GET", "/drop", Reply::Close());
    server.On("POST", "/mov", Reply::Close());

    // The hazard: a request on a kept-alive connection that dies before any answer is sent
    // again by libcurl itself. Harmless for a query...
    Get("/ping");
    ASSERT_EQ(Execute(), "");
    Get("/drop");
    EXPECT_THAT(Execute(), StartsWith("REST request failed: "));
    int drops = 0;
    for (const auto& r : server.Requests()) drops += r.target == "/drop" ? 1 : 0;
    EXPECT_EQ(drops, 2) << "the sandbox no longer reproduces libcurl's re-send";

    // ...but a sale movement reaches the service once per logged exchange.
    Get("/ping");
    ASSERT_EQ(Execute(), "");
    Post("/mov", R"({"numero":"1"})");
    EXPECT_THAT(Execute(), StartsWith("REST request failed: "));
    int posts = 0;
    for (const auto& r : server.Requests()) posts += r.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(response.StatusCode(), 0);
}

TEST_F(RestClientTest, ConnectionDroppedWhileIdleIsReplaced) {
    server.DropIdleConnectionsAfter(150ms);
    server.On("GET", "/q", Reply::Json(200, "{}"));
    server.On("POST", "/mov", Reply::Json(200, "{}"));
    Get("/q");
    ASSERT_EQ(Execute(), "");
    std::this_thread::sleep_for(400ms);
    Get("/q");
    EXPECT_EQ(Execute(), "");
    std::this_thread::sleep_for(400ms);
    Post("/mov", "{}");
    EXPECT_EQ(Execute(), "");
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(server.AcceptedConnections(), 3);
}

TEST_F(RestClientTest, HostileAnswersEndWithinTheBounds) {
    Reply huge = Reply::Json(200, "");
    huge.generatedBytes = 100ULL * 1024 * 1024;
    Reply bigHeader = Reply::Json(200, "{}");
    bigHeader.headers.push_back({"X-Filler", std::string(1024 * 1024, 'a')});
    Reply loop = Reply::Text(302, "");
    loop.headers.push_back({"Location", "/loop"});
    server.On("GET", "/huge", huge);
    server.On("GET", "/endless", Reply::Endless(64 * 1024));
    server.On("GET", "/header", bigHeader);
    server.On("GET", "/loop", loop);
    struct Case {
        const char* path;
        const char* error;
    };
    const Case cases[] = {
        {"/huge", "REST request failed: the answer is larger than 64 MB"},
        {"/endless", "REST request failed: the answer is larger than 64 MB"},
        {"/header", "REST request failed: the answer holds a header line that is too long"},
        {"/loop", "REST request failed: more than 10 redirects in a row"},
    };
    // Each answer must end on its own bound. A client that let one through would succeed or end
    // on a time-out (the read time-out or the transfer ceiling), whose messages differ, so the
    // reason is what is checked: wall time would also measure how busy the machine is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Get(c.path);
        EXPECT_THAT(Execute(), StartsWith(c.error));
        EXPECT_EQ(response.StatusCode(), 0);
        EXPECT_EQ(response.Content(), "");
    }
}

TEST_F(RestClientTest, TricklingAnswerEndsAtTheTransferCeiling) {
    server.On("GET", "/trickle", Reply::Endless(1, 50ms));
    Get("/trickle");
    client.SetTransferCeiling(1500);
    std::string error;
    const double seconds = SecondsTaken([&] { error = Execute(); });
    EXPECT_THAT(error, StartsWith("REST request failed: Operation timed out"));
    EXPECT_LT(seconds, 4.0);
}

TEST_F(RestClientTest, BodyThatIsNotUtf8IsReadAsText) {
    server.On("GET", "/bad", Reply::Json(404, std::string("{\"a\":\"\xFF\xC0\"}\0x", 12)));
    Get("/bad");
    EXPECT_EQ(Execute(), "");
    EXPECT_EQ(response.StatusCode(), 404);
    EXPECT_EQ(response.Content(), std::string("{\"a\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}\0x", 16));
    EXPECT_EQ(response.JSONValue(), nullptr);
}

TEST(CurlEasy, IsMoveOnly) {
    static_assert(!std::is_copy_constructible_v<CurlEasy>);
    CurlEasy a;
    void* handle = a.get();
    ASSERT_NE(handle, nullptr);
    CurlEasy b(std::move(a));
    EXPECT_EQ(b.get(), handle);
    EXPECT_EQ(a.get(), nullptr);  // NOLINT(bugprone-use-after-move)
    CurlEasy c;
    c = std::move(b);
    EXPECT_EQ(c.get(), handle);
}

}  // namespace
}  // namespace monitor::http
