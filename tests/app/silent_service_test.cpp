#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cycle_rig.h"
#include "app/store_operations.h"
#include "upload/upload_fixture.h"

namespace monitor {
namespace {

using sandbox::Reply;
using ::testing::HasSubstr;
using testing::RecordingErrors;
using testing::RecordingNotices;
using testing::TempDir;
using upload::testing::kMovementsPath;

/** The monitoring cycle with the real Scanntech operations against the sandbox service. */
class SilentService : public upload::testing::UploadTest {
  protected:
    void SetUp() override {
        database.Exec("INSERT INTO emitente (razaosocial, cnpjcpf) VALUES ('Loja', '1')");
        database.WriteSettingsFile(dir.Path());
        ASSERT_TRUE(store.ConectarBanco());
        operations = CreateStoreOperations({store, clock});
        cycle = std::make_unique<MonitorCycle>(*store.DM1(), *operations, timer, clock, log,
                                               notices, errorBox);
        // The check's first step makes the Scanntech module that the uploads work with; what it
        // fetches (nothing is scripted for it) is not this test's business.
        cycle->ConsultaPromocoes();
        std::filesystem::remove(log.LogFile());
        database.Exec("DELETE FROM logst");
        for (int codvenda = 1; codvenda <= 20; ++codvenda) AddSale(codvenda, "Transmitida");
    }

    /** The service answers the n-th movement (from 1) as `reply` says. */
    void Serve(std::function<Reply(int n)> reply) {
        received = 0;
        server.On("POST", kMovementsPath,
                  [this, reply](const sandbox::ReceivedRequest&) { return reply(++received); });
    }

    int Pending() const {
        return std::stoi(database.Scalar("SELECT count(*) FROM venda WHERE NOT scanntech_enviado"));
    }
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> out;
        if (!std::filesystem::exists(log.LogFile())) return out;
        const std::string text = Cp1252ToUtf8(testing::ReadFile(log.LogFile()));
        const std::string error = "Erro        : ";
        for (std::size_t at = text.find(error); at != std::string::npos;
             at = text.find(error, at + 1)) {
            out.push_back(
                text.substr(at + error.size(), text.find("\r\n", at) - at - error.size()));
        }
        return out;
    }

    TempDir dir;
    RecordingNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    std::unique_ptr<MonitorOperations> operations;
    LoopTimer timer;
    RecordingErrors errors;
    SingleErrorBox errorBox{errors};
    std::unique_ptr<MonitorCycle> cycle;
    std::atomic<int> received{0};
};

TEST_F(SilentService, ThreeUnansweredUploadsInARowEndThePassAndTheRestGoNextTime) {
    // The read time-out every request to the service gets from the Scanntech module.
    module.CriaDMScanntech();
    module.DM().PreparaCliente();
    const std::chrono::milliseconds timeout(module.DM().RESTRequest1.ReadTimeout());
    ASSERT_GT(timeout.count(), 0);
    // An acceptance that comes after the monitor has stopped waiting for it.
    Reply late = Reply::Json(200, "{}");
    late.delay = timeout + std::chrono::seconds(1);
    struct Case {
        const char* name;
        Reply reply;
    };
    const Case cases[] = {
        {"the connection is shut, nothing answered", Reply::Close()},
        {"the service accepts and stays silent past the read time-out", late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.Exec("UPDATE venda SET scanntech_enviado = false; DELETE FROM logst");
        std::filesystem::remove(log.LogFile());
        Serve([&c](int) { return c.reply; });
        cycle->EnviaPendentes();
        EXPECT_EQ(received, 3);
        EXPECT_EQ(Pending(), 20);
        const std::vector<std::string> messages = LogMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr("não respondeu a 3 envios seguidos"));
        EXPECT_THAT(messages[0], HasSubstr("mais 17 vendas pendentes esperam a próxima consulta"));
        EXPECT_TRUE(notices.alerts.empty());
        EXPECT_TRUE(errors.messages.empty());
        EXPECT_EQ(database.Scalar("SELECT string_agg(codigoresposta::text, ',') FROM logst"),
                  "0,0,0");

        Serve([](int) { return Reply::Json(200, "{}"); });
        cycle->EnviaPendentes();
        EXPECT_EQ(received, 20);
        EXPECT_EQ(Pending(), 0);
        EXPECT_EQ(LogMessages().size(), 1u);
    }
}

TEST_F(SilentService, AnyAnswerBreaksTheRunOfSilentUploads) {
    struct Case {
        const char* name;
        int status;  // of every third upload; the others get no answer
    };
    for (const Case c : {Case{"accepted", 200}, Case{"refused", 500}, Case{"not found", 404}}) {
        SCOPED_TRACE(c.name);
        database.Exec("UPDATE venda SET scanntech_enviado = false");
        Serve([&c](int n) { return n % 3 == 0 ? Reply::Json(c.status, "{}") : Reply::Close(); });
        cycle->EnviaPendentes();
        EXPECT_EQ(received, 20) << "every pending sale was tried";
        EXPECT_EQ(Pending(), c.status == 200 ? 14 : 20);
        EXPECT_TRUE(LogMessages().empty());
    }
}

}  // namespace
}  // namespace monitor
