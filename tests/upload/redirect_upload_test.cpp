// A sale counts as accepted only when the service answered 200 to the POST of that sale's body
// at the configured host: redirects, resets and values that would reshape the address, against
// a real database and the sandbox on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "upload_fixture.h"

namespace monitor::upload::testing {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;

Reply RedirectTo(int status, const std::string& location) {
    Reply r = Reply::Text(status, "moved");
    r.headers.push_back({"Location", location});
    return r;
}

class SaleRedirectTest : public UploadTest {
  protected:
    std::string LastLog(const std::string& column) const {
        return database.Scalar("SELECT " + column + " FROM logst ORDER BY id DESC LIMIT 1");
    }

    sandbox::SandboxServer elsewhere;  // another port of the same host, accepting everything
};

TEST_F(SaleRedirectTest, NoSaleIsFlaggedWithoutA200ToItsOwnPost) {
    elsewhere.SetFallback([](const sandbox::ReceivedRequest&) { return Reply::Json(200, "{}"); });
    server.On("GET", "/login", Reply::Json(200, "{}"));
    server.On("POST", "/moved", Reply::Json(200, "{}"));
    const std::string otherHost = elsewhere.BaseUrl() + kMovementsPath;
    struct Case {
        const char* name;
        Reply reply;
        bool flagged;
        int logged;          // codigoresposta of the exchange's row
        std::string answer;  // part of resposta
        std::string error;   // part of the failure that ends the pass; empty: none
    };
    const Case cases[] = {
        {"302 to a login page", RedirectTo(302, "/login"), false, 302, server.BaseUrl() + "/login",
         "302 Found to " + server.BaseUrl() + "/login"},
        {"301 to the same path", RedirectTo(301, kMovementsPath), false, 301, "301", "301"},
        {"307 to another port", RedirectTo(307, otherHost), false, 307, otherHost, otherHost},
        {"308 to another port", RedirectTo(308, otherHost), false, 308, otherHost, otherHost},
        // "Empty reply from server", or on a connection kept alive from the case before "the
        // connection was lost before an answer": either way the row says why.
        {"reset without an answer", Reply::Close(), false, 0, "", ""},
        {"307 on the same host", RedirectTo(307, "/moved"), true, 200, "", ""},
    };
    int codvenda = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("POST", kMovementsPath, c.reply);
        server.ClearRequests();
        AddSale(codvenda, "Transmitida");
        const std::optional<std::string> failure = PendingPass();

        EXPECT_EQ(Flags(codvenda), c.flagged ? "true true false" : "true false false");
        EXPECT_EQ(LastLog("codvenda"), std::to_string(codvenda));
        EXPECT_EQ(LastLog("codigoresposta"), std::to_string(c.logged));
        EXPECT_THAT(LastLog("resposta"), HasSubstr(c.answer));
        if (!c.flagged) {
            EXPECT_NE(LastLog("resposta"), "");
        }
        if (c.error.empty()) {
            EXPECT_FALSE(failure.has_value()) << *failure;
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_THAT(*failure, HasSubstr("redirect not followed"));
            EXPECT_THAT(*failure, HasSubstr(c.error));
        }
        EXPECT_EQ(elsewhere.RequestCount(), 0u) << "the sale's body went to another host";
        for (const sandbox::ReceivedRequest& r : server.Requests()) {
            EXPECT_EQ(r.method, "POST") << "a redirected POST became a " << r.method;
        }
        // Out of the next case's pending pass.
        database.Exec("UPDATE venda SET scanntech_enviado = true");
        ++codvenda;
    }
}

TEST_F(SaleRedirectTest, ValuesCannotReshapeTheAddress) {
    struct Case {
        const char* idlocal;
        const char* target;
    };
    const Case cases[] = {
        {"2#x", "/api-minoristas/api/v2/minoristas/10/locales/2%23x/cajas/0007/movimientos"},
        {"2?k=1", "/api-minoristas/api/v2/minoristas/10/locales/2%3Fk%3D1/cajas/0007/movimientos"},
        {"../2", "/api-minoristas/api/v2/minoristas/10/locales/..%2F2/cajas/0007/movimientos"},
        {"..", "/api-minoristas/api/v2/minoristas/10/locales/%2E%2E/cajas/0007/movimientos"},
    };
    int codvenda = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idlocal);
        database.Exec(std::string("UPDATE config_scanntech SET idlocal = '") + c.idlocal + "'");
        server.ClearRequests();
        AddSale(codvenda, "Transmitida");
        EXPECT_FALSE(PendingPass().has_value());
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
        // Not the movements' address: the sandbox answers 404 and the sale waits.
        EXPECT_EQ(Flags(codvenda), "true false false");
        database.Exec("UPDATE venda SET scanntech_enviado = true");
        ++codvenda;
    }
}

}  // namespace
}  // namespace monitor::upload::testing
