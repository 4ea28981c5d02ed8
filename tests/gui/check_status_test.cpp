// The status line and the tray tooltip after a check, "Consultar agora" and "Atividade", with
// the real cycle and operations against a private database and the sandbox service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/monitor_cycle.h"
#include "app/store_operations.h"
#include "gui/activity_window.h"
#include "gui/cycle_link.h"
#include "gui/main_window.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/scanntech_service.h"
#include "support/fake_clock.h"
#include "support/other_monitor.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

class RecordingErrors final : public UnhandledErrors {
  public:
    void ShowUnhandled(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

/** The desktop's parts as the desktop shell ties them, on a clone of the sample store (five
 *  sales pending) whose next check is far off. The sandbox service has no promotions and no
 *  resend requests and accepts every movement, unless `answer` says otherwise. */
struct Desk {
    Desk() {
        database.WriteSettingsFile(dir.Path());
        database.Exec("update config_scanntech set urlbase = '" + server.BaseUrl() +
                      "', dataproximaconsultapromocao = '2100-01-01'");
        server.SetFallback([this](const sandbox::ReceivedRequest& r) {
            return answer ? answer(r) : service.Handle(r);
        });
        store.CriaDM();
        operations = CreateStoreOperations({store, clock});
        cycle = std::make_unique<MonitorCycle>(
            *store.DM1(), *operations, window.tmImportaPromocao(), clock, log, notices, errors);
        link = std::make_unique<WindowCycleLink>(window, *cycle, *store.DM1(), clock);
        window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };
        window.show();
        Settle();
    }
    ~Desk() {
        link.reset();
        window.hide();
    }

    /** The window timer's tick, as the minute brings it. */
    void Tick() {
        QMetaObject::invokeMethod(&window.tmImportaPromocao().Timer(), "timeout",
                                  Qt::DirectConnection);
        Settle();
    }
    /** The store's database refuses sessions, and those it had are ended. */
    void DatabaseDown() const {
        testing::AdminExec("alter database " + database.Name() + " with allow_connections false");
        testing::AdminExec(
            "select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
            database.Name() + "'");
    }

    std::string Tooltip() const { return window.RxTrayIcon1->toolTip().toStdString(); }
    std::string StatusLine() const { return window.lastCheckLabel->text().toStdString(); }

    testing::TestDatabase database{true};
    testing::TempDir dir;
    testing::TempDir serviceDir;
    sandbox::ScanntechService service{serviceDir.Path()};
    sandbox::SandboxServer server;
    std::function<sandbox::Reply(const sandbox::ReceivedRequest&)> answer;
    testing::FakeClock clock;
    testing::RecordingNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    RecordingErrors errors;
    TFPrincipal window{store, errors};
    std::unique_ptr<MonitorOperations> operations;
    std::unique_ptr<MonitorCycle> cycle;
    std::unique_ptr<WindowCycleLink> link;
};

const std::string kTray = "Monitor de Promoções Scanntech\n";

TEST(CheckStatus, CheckNowRunsTheCheckAndTheWindowSaysWhatItDid) {
    Desk desk;
    EXPECT_EQ(desk.StatusLine(), "Aguardando a primeira consulta.");
    EXPECT_EQ(desk.Tooltip(), kTray + "Aguardando a primeira consulta.");
    EXPECT_EQ(desk.window.size(), QSize(429, 372)) << "one line taller";
    EXPECT_EQ(desk.window.lastCheckLabel->geometry().top(),
              desk.window.footerPanel->geometry().bottom() + 1);
    const QList<QAction*> items = desk.window.PMRxAplication->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1]->text(), "Consultar agora");
    EXPECT_EQ(items[2]->text(), "Atividade");

    desk.window.checkNowItem->trigger();
    Settle();
    EXPECT_EQ(desk.database.Scalar("select count(*) from logst where tipo = 'EnviarVenda' and "
                                   "codigoresposta = 200"),
              "7")
        << "the check ran although it was not due";
    EXPECT_EQ(desk.database.Scalar("select dataproximaconsultapromocao from config_scanntech"),
              "2023-12-09 14:35:05");
    const std::string done =
        "Última consulta às 14:33: 5 vendas enviadas. Nenhuma venda aguardando envio.";
    EXPECT_EQ(desk.StatusLine(), done);
    EXPECT_EQ(desk.Tooltip(), kTray + done);
    EXPECT_TRUE(desk.errors.messages.empty());

    desk.window.activityItem->trigger();
    Settle();
    ActivityWindow* activity = desk.link->Activity();
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->isVisible());
    const std::string rows = desk.database.Scalar("select count(*) from logst");
    EXPECT_EQ(std::to_string(activity->exchanges->rowCount()), rows);
    EXPECT_EQ(activity->exchanges->item(0, 1)->text(), "EnviarVenda");
    EXPECT_EQ(activity->exchanges->item(0, 3)->text(), "200");
    EXPECT_EQ(activity->exchanges->item(0, 0)->background().color(), OutcomeColour(200));
    EXPECT_EQ(activity->pending->text(), "Nenhuma venda aguardando envio.");
    ASSERT_EQ(activity->accepted->count(), 14);
    EXPECT_EQ(activity->accepted->at(13), 7.0) << "today, by the monitor's clock";
    EXPECT_EQ(activity->refused->at(13), 0.0);
    EXPECT_EQ(activity->accepted->at(12), 0.0);
    activity->hide();
}

// As the service says it at its start: without a config_scanntech row every check fails.
TEST(CheckStatus, AStoreWithoutItsServiceRowIsToldAtTheStart) {
    const std::string missing =
        "config_scanntech has no row: the service's address, credentials and resources are set "
        "there (see the README); every check fails until it has one.";
    for (const bool row : {true, false}) {
        SCOPED_TRACE(row ? "a row" : "no row");
        Desk desk;
        if (!row) {
            desk.database.Exec("delete from config_scanntech");
            desk.window.hide();
            desk.window.show();  // reconnects, as at the start
            Settle();
        }
        desk.link->SayIfTheServiceIsNotSetUp(desk.notices);
        EXPECT_EQ(desk.StatusLine(), row ? "Aguardando a primeira consulta." : missing);
        EXPECT_EQ(desk.Tooltip(), kTray + desk.StatusLine());
        ASSERT_EQ(desk.notices.alerts.size(), row ? 0u : 1u);
        if (!row) {
            EXPECT_EQ(desk.notices.alerts[0].text, missing);
        }
    }
}

TEST(CheckStatus, WhyTheCheckFailedInWordsForTheCashier) {
    struct Case {
        const char* name;
        std::function<void(Desk&)> arrange;
        const char* text;
    };
    const std::vector<Case> cases{
        {"credentials refused",
         [](Desk& d) {
             d.answer = [](const sandbox::ReceivedRequest&) {
                 return sandbox::Reply::Json(401, R"({"message":"Unauthorized"})");
             };
         },
         "Última consulta às 14:33: Usuário ou senha recusados pela Scanntech. 5 vendas "
         "aguardando envio."},
        {"service down",
         [](Desk& d) {
             d.database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
         },
         "Última consulta às 14:33: Scanntech não respondeu (conexão recusada). 5 vendas "
         "aguardando envio."},
        {"a login page in front of the service",
         [](Desk& d) {
             d.answer = [](const sandbox::ReceivedRequest&) {
                 sandbox::Reply r = sandbox::Reply::Text(302, "login");
                 r.headers.push_back({"Location", "http://portal.example/login"});
                 return r;
             };
         },
         "Última consulta às 14:33: Scanntech redirecionou para outro endereço; veja o log de "
         "erros. 5 vendas aguardando envio."},
        {"database down", [](Desk& d) { d.DatabaseDown(); },
         "Última consulta às 14:33: Banco de dados indisponível."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        c.arrange(desk);
        desk.window.checkNowItem->trigger();
        Settle();
        EXPECT_EQ(desk.StatusLine(), c.text);
        EXPECT_EQ(desk.Tooltip(), kTray + c.text);
        if (std::string(c.name) == "database down") {
            testing::AdminExec("alter database " + desk.database.Name() +
                               " with allow_connections true");
        }
    }
}

// The window's own minute: a tick that cannot even ask for the store's lock failed on the
// database, and the window says so instead of what the check before it did.
TEST(CheckStatus, ATickWithTheDatabaseDownReplacesWhatTheLastCheckDid) {
    Desk desk;
    desk.window.checkNowItem->trigger();
    Settle();
    ASSERT_EQ(desk.StatusLine(),
              "Última consulta às 14:33: 5 vendas enviadas. Nenhuma venda aguardando envio.");
    desk.DatabaseDown();
    desk.Tick();
    const std::string down = "Última consulta às 14:33: Banco de dados indisponível.";
    EXPECT_EQ(desk.StatusLine(), down);
    EXPECT_EQ(desk.Tooltip(), kTray + down);
    EXPECT_EQ(desk.errors.messages.size(), 1u) << "and the error box, as before";
    testing::AdminExec("alter database " + desk.database.Name() + " with allow_connections true");
}

// A restart of the server ends the window's sessions and frees its lock; another monitor takes
// it. The window's next tick, or "Consultar agora", finds it held elsewhere: it checks nothing,
// says where the other runs, once, and ends the program as at the start.
TEST(CheckStatus, AWindowThatFindsTheStoreHeldElsewhereSaysSoOnceAndEnds) {
    struct Case {
        const char* name;
        std::function<void(Desk&)> tick;
    };
    const Case cases[] = {
        {"the timer's tick", [](Desk& d) { d.Tick(); }},
        {"Consultar agora",
         [](Desk& d) {
             d.window.checkNowItem->trigger();
             Settle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        std::vector<int> terminated;
        desk.window.Terminate = [&](int status) { terminated.push_back(status); };
        testing::AdminExec(
            "select pg_terminate_backend(pid, 5000) from pg_stat_activity where pid in (" +
            std::to_string(desk.store.DM1()->ZConnection1.BackendPid()) + ", " +
            std::to_string(desk.store.DBPostgres().BackendPid()) + ")");
        testing::OtherMonitor other(desk.database);
        ASSERT_TRUE(other.TakeTheLock());

        c.tick(desk);
        c.tick(desk);
        EXPECT_EQ(desk.errors.messages,
                  std::vector<std::string>{
                      "Another Scanntech monitor is running on this database: scanntech-monitord "
                      "at 127.0.0.1. Only one monitor may work on a store's database at a time."});
        EXPECT_EQ(terminated, std::vector<int>{1});
        EXPECT_FALSE(desk.window.tmImportaPromocao().Enabled());
        EXPECT_EQ(desk.database.Scalar("select count(*) from logst"), "0") << "nothing checked";
        EXPECT_EQ(desk.StatusLine(), "Aguardando a primeira consulta.");
    }
}

}  // namespace
}  // namespace monitor
