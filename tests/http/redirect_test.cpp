// Redirects against the sandbox on loopback: followed only when they keep the request (a POST
// only by 307 and 308) and stay on the configured scheme, host and port; the others end the
// request with the redirect in the response, and nothing reaches the other address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/http_fixture.h"

namespace monitor::http {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::HttpFixture;

Reply RedirectTo(int status, const std::string& location) {
    Reply r = Reply::Text(status, "moved");
    r.headers.push_back({"Location", location});
    return r;
}

class RedirectTest : public ::testing::Test, public HttpFixture {
  protected:
    void Authorize() {
        TRESTRequestParameter p;
        p.name = "Authorization";
        p.value = "Basic dXN1YXJpbzpzZW5oYQ==";
        p.doNotEncode = true;
        request.AddParameter(p);
    }

    sandbox::SandboxServer elsewhere;  // another port of the same host
};

TEST_F(RedirectTest, FollowsOnlyWhatKeepsTheRequestAndTheHost) {
    const std::string here = server.BaseUrl();
    const std::string otherPort = elsewhere.BaseUrl();
    const std::string otherName = "http://localhost:" + std::to_string(server.Port());
    server.On("POST", "/ok", Reply::Json(200, R"({"ok":true})"));
    server.On("GET", "/ok", Reply::Json(200, R"({"ok":true})"));
    elsewhere.SetFallback([](const sandbox::ReceivedRequest&) { return Reply::Json(200, "{}"); });

    struct Case {
        const char* name;
        TRESTRequestMethod method;
        int status;
        std::string location;
        bool followed;
    };
    const Case cases[] = {
        {"POST 307 here", TRESTRequestMethod::rmPOST, 307, "/ok", true},
        {"POST 308 here, absolute", TRESTRequestMethod::rmPOST, 308, here + "/ok", true},
        {"POST 301 here", TRESTRequestMethod::rmPOST, 301, "/ok", false},
        {"POST 302 here", TRESTRequestMethod::rmPOST, 302, "/ok", false},
        {"POST 303 here", TRESTRequestMethod::rmPOST, 303, "/ok", false},
        {"POST 307 other port", TRESTRequestMethod::rmPOST, 307, otherPort + "/ok", false},
        {"POST 307 other host name", TRESTRequestMethod::rmPOST, 307, otherName + "/ok", false},
        {"POST 308 to https on another port", TRESTRequestMethod::rmPOST, 308,
         "https://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/ok", false},
        {"GET 302 here", TRESTRequestMethod::rmGET, 302, "/ok", true},
        {"GET 301 here", TRESTRequestMethod::rmGET, 301, here + "/ok", true},
        {"GET 302 other port", TRESTRequestMethod::rmGET, 302, otherPort + "/ok", false},
        {"GET 307 other host name", TRESTRequestMethod::rmGET, 307, otherName + "/ok", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool post = c.method == TRESTRequestMethod::rmPOST;
        server.On(post ? "POST" : "GET", "/start", RedirectTo(c.status, c.location));
        server.ClearRequests();
        elsewhere.ClearRequests();
        if (post) {
            Post("/start", R"({"Total":12.5,"DocumentoCliente":"12345678909"})");
        } else {
            Get("/start");
        }
        Authorize();
        const std::string error = Execute();
        EXPECT_EQ(elsewhere.RequestCount(), 0u) << "nothing may reach another address";
        const auto requests = server.Requests();
        if (c.followed) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(response.StatusCode(), 200);
            EXPECT_FALSE(request.Failure().has_value());
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].method, requests[0].method) << "the method is kept";
            EXPECT_EQ(requests[1].body, requests[0].body) << "the body is kept";
            EXPECT_EQ(requests[1].HeaderValue("Authorization"), "Basic dXN1YXJpbzpzZW5oYQ==");
        } else {
            EXPECT_THAT(error,
                        HasSubstr("redirect not followed: HTTP/1.1 " + std::to_string(c.status)));
            EXPECT_THAT(error,
                        HasSubstr(c.location.starts_with("/") ? here + c.location : c.location));
            EXPECT_EQ(response.StatusCode(), c.status) << "the redirect is the answer held";
            EXPECT_EQ(response.HeaderValue("Location"), c.location);
            ASSERT_TRUE(request.Failure().has_value());
            EXPECT_EQ(request.Failure()->kind, FailureKind::RedirectRefused);
            EXPECT_EQ(requests.size(), 1u) << "the redirect is not followed at all";
        }
    }
}

TEST_F(RedirectTest, ALoopOnTheSameHostEndsWithoutAnAnswer) {
    server.On("POST", "/loop", RedirectTo(307, "/loop"));
    Post("/loop", "{}");
    EXPECT_EQ(Execute(), "REST request failed: more than 10 redirects in a row, the last to " +
                             server.BaseUrl() + "/loop");
    EXPECT_EQ(response.StatusCode(), 0);
    ASSERT_TRUE(request.Failure().has_value());
    EXPECT_EQ(request.Failure()->kind, FailureKind::TooManyRedirects);
    EXPECT_EQ(server.RequestCount(), 11u);
}

TEST_F(RedirectTest, TheAddressInTheReasonCarriesNoPassword) {
    server.On("POST", "/start", RedirectTo(302, "http://user:secret@portal.example/login"));
    Post("/start", "{}");
    const std::string error = Execute();
    EXPECT_THAT(error, HasSubstr("to http://portal.example/login"));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace monitor::http
