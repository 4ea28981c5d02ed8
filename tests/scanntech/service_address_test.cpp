// The service's address as config_scanntech gives it, against a real database, the sandbox and
// a real proxy on loopback: a urlbase that cannot be used is refused naming its column, its
// user information never reaches logst, a redirect that is not followed is logged with where it
// led, and the store's proxy is taken from the environment.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "common/clock.h"
#include "db/connection.h"
#include "sandbox/sandbox_server.h"
#include "scanntech/dm_scanntech.h"
#include "scanntech/scanntech_module.h"
#include "store/exchange_types.h"
#include "support/fake_clock.h"
#include "support/test_database.h"
#include "support/tiny_proxy.h"

namespace monitor::scanntech {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::TinyProxy;

constexpr const char* kPromotionsPath =
    "/api-minoristas/api/v2/minoristas/10/locales/2/promociones";

class ServiceAddressTest : public ::testing::Test {
  protected:
    ServiceAddressTest() {
        connection.Params() = database.Params();
        connection.Open();
        database.Exec(
            "INSERT INTO config_scanntech (usuario, senha, idempresa, idlocal, urlbase, "
            "urlpromocao) VALUES ('user', 'secret', '10', '2', '" +
            server.BaseUrl() +
            "', 'api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/promociones?"
            "estado={estado}')");
        server.On("GET", kPromotionsPath, Reply::Json(200, R"({"results":[]})"));
        module.CriaDMScanntech();
    }

    void SetUrlbase(const std::string& url) {
        database.Exec("UPDATE config_scanntech SET urlbase = '" + url + "'");
    }

    /** Prepares and executes the promotions query; the error's message, empty when none. */
    std::string AskPromotions() {
        try {
            module.DM().PreparaConsultaPromocoes("ACEPTADA");
            module.DM().Execute();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    std::string LastLog(const std::string& column) {
        return database.Scalar("SELECT " + column + " FROM logst ORDER BY id DESC LIMIT 1");
    }

    ::monitor::testing::TestDatabase database;
    db::Connection connection;
    ::monitor::testing::FakeClock clock{EncodeDateTime(2024, 3, 15, 10, 20, 30)};
    sandbox::SandboxServer server;
    ScanntechModule module{connection, clock};
};

TEST_F(ServiceAddressTest, AnUnusableUrlbaseIsRefusedNamingItsColumn) {
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string urlbase;
        const char* problem;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + port + "/gw/?k=1", "holds a query"},
        {"http://127.0.0.1:" + port + "/#x", "holds a fragment"},
        {" http://127.0.0.1:" + port, "holds a blank"},
        {"http://127.0.0.1:" + port + " ", "holds a blank"},
        {"127.0.0.1:" + port, "does not begin with http:// or https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlbase);
        SetUrlbase(c.urlbase);
        const std::string error = AskPromotions();
        EXPECT_THAT(error,
                    HasSubstr("urlbase of config_scanntech (\"" + c.urlbase + "\") " + c.problem));
    }
    EXPECT_EQ(server.RequestCount(), 0u) << "nothing is sent to an address that was refused";
}

TEST_F(ServiceAddressTest, UserInformationInUrlbaseStaysOutOfTheLogAndTheReasons) {
    SetUrlbase("http://loja:s3nha@127.0.0.1:" + std::to_string(server.Port()) + "/#x");
    EXPECT_EQ(AskPromotions().find("s3nha"), std::string::npos);

    SetUrlbase("http://loja:s3nha@127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(AskPromotions(), "");
    module.DM().GravaLog(exchange_type::kPromotions, 0);
    EXPECT_EQ(LastLog("baseurl"), server.BaseUrl());
    EXPECT_EQ(LastLog("codigoresposta"), "200");
}

TEST_F(ServiceAddressTest, ARedirectNotFollowedIsLoggedWithWhereItLed) {
    Reply portal = Reply::Text(302, "<html>login</html>");
    portal.contentType = "text/html";
    portal.headers.push_back({"Location", "http://portal.example/login?next=/api"});
    server.On("GET", kPromotionsPath, portal);
    EXPECT_THAT(AskPromotions(), HasSubstr("redirect not followed: HTTP/1.1 302 Found to "
                                           "http://portal.example/login?next=/api"));
    module.DM().GravaLog(exchange_type::kPromotions, 0);
    EXPECT_EQ(LastLog("codigoresposta"), "302");
    const std::string resposta = LastLog("resposta");
    EXPECT_THAT(resposta, HasSubstr("http://portal.example/login?next=/api"));
    EXPECT_THAT(resposta, HasSubstr("\r\n\r\n<html>login</html>"));
}

// Sets http_proxy for one test, as a systemd drop-in's Environment= would, and puts it back.
class HttpProxyVariable {
  public:
    explicit HttpProxyVariable(const std::string& value) {
        if (const char* old = std::getenv("http_proxy")) old_ = old;
        setenv("http_proxy", value.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    ~HttpProxyVariable() {
        if (old_) {
            setenv("http_proxy", old_->c_str(), 1);
        } else {
            unsetenv("http_proxy");
        }
    }

  private:
    std::optional<std::string> old_;
};

TEST_F(ServiceAddressTest, TheStoresProxyFromTheEnvironment) {
    {
        TinyProxy proxy;
        const HttpProxyVariable variable(proxy.Url());
        EXPECT_EQ(AskPromotions(), "");
        EXPECT_EQ(module.DM().RESTResponse1.StatusCode(), 200);
        EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(server.Port())));
    }
    {
        TinyProxy refusing(TinyProxy::Clients::Refused);
        const HttpProxyVariable variable(refusing.Url());
        EXPECT_THAT(AskPromotions(), HasSubstr("REST request failed: the proxy " + refusing.Url() +
                                               " (from http_proxy) refused the way to"));
        module.DM().GravaLog(exchange_type::kPromotions, 0);
        EXPECT_EQ(LastLog("codigoresposta"), "0");
        EXPECT_THAT(LastLog("resposta"), HasSubstr("the proxy " + refusing.Url()));
    }
    EXPECT_EQ(server.RequestCount(), 1u) << "only the request through the working proxy arrived";
}

}  // namespace
}  // namespace monitor::scanntech
