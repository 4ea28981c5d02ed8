// The status line and the tray tooltip after a check, "Consultar agora" and "Atividade", with
// the real cycle and operations against a private database and the sandbox service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/monitor_cycle.h"
#include "app/store_operations.h"
#include "common/messages_pt.h"
#include "gui/activity_window.h"
#include "gui/cycle_link.h"
#include "gui/main_window.h"
#include "gui/pictures.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/scanntech_service.h"
#include "support/fake_clock.h"
#include "support/other_monitor.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

// Keeps each unhandled-error message instead of showing it, so a test can check that no message
// box would have appeared, or exactly which one did.
class RecordingErrors final : public UnhandledErrors {
  public:
    void ShowUnhandled(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Three passes let events posted while handling earlier ones run too, before the test asserts. A
// chain longer than three would still be pending.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

/** The desktop's parts as the desktop shell ties them, on a clone of the sample store (five
 *  sales pending) whose next check is far off. The sandbox service has no promotions and no
 *  resend requests and accepts every movement, unless `answer` says otherwise. */
struct Desk {
    // The settings file and the service row pointing at the sandbox server come first, with the
    // next promotion check set far in the future so only a test's trigger runs a check. The
    // store's data module is created before the operations, cycle and link that use it.
    Desk() {
        database.WriteSettingsFile(dir.Path());
        database.Exec("update config_scanntech set urlbase = '" + server.BaseUrl() +
                      "', dataproximaconsultapromocao = '2100-01-01'");
        // answer is read at each request, so a test can set or replace it after the desk is built.
        // While it is empty, the sandbox service answers.
        server.SetFallback([this](const sandbox::ReceivedRequest& r) {
            return answer ? answer(r) : service.Handle(r);
        });
        store.CriaDM();
        operations = CreateStoreOperations({store, clock});
        cycle = std::make_unique<MonitorCycle>(
            *store.DM1(), *operations, window.tmImportaPromocao(), clock, log, notices, tickErrors);
        link = std::make_unique<WindowCycleLink>(window, *cycle, *store.DM1(), clock, notices,
                                                 &tickErrors);
        // Ending the program fails the test instead of exiting, unless a test replaces Terminate
        // with its own recorder.
        window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };
        window.show();
        Settle();
    }
    // The link is released while the window and cycle still exist. The other members then go in
    // reverse declaration order, with the database last.
    ~Desk() {
        link.reset();
        window.hide();
    }

    /** The window timer's tick, as the minute brings it. */
    void Tick() {
        // Emits the timer's timeout directly and synchronously, so the tick's handler runs without
        // waiting a real minute.
        QMetaObject::invokeMethod(&window.tmImportaPromocao().Timer(), "timeout",
                                  Qt::DirectConnection);
        Settle();
    }
    /** The store's database refuses sessions, and those it had are ended. */
    void DatabaseDown() const {
        // New connections are refused first, then the database's existing backends are ended, so
        // neither a reconnect nor a current session works.
        testing::AdminExec("alter database " + database.Name() + " with allow_connections false");
        testing::AdminExec(
            "select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
            database.Name() + "'");
    }

    std::string Tooltip() const { return window.RxTrayIcon1->toolTip().toStdString(); }
    /** Whether the tray was given the icon of `state`, as a person sees it at 16 and 24
     *  pixels. */
    bool TrayShows(MonitorState state) const {
        // QIcon has no equality, so the pixmaps are compared as images. Icons that match at both
        // 16 and 24 pixels count as the same.
        const QIcon shown = window.RxTrayIcon1->icon();
        const QIcon expected = TrayIcon(state);
        for (const int s : {16, 24}) {
            if (shown.pixmap(s, s).toImage() != expected.pixmap(s, s).toImage()) return false;
        }
        return true;
    }
    /** The "Atividade" window as "Atividade" in the tray menu shows it. */
    ActivityWindow& Activity() {
        // Triggering the tray menu's item opens the window through the link, which then returns
        // the window it opened.
        window.activityItem->trigger();
        Settle();
        return *link->Activity();
    }
    std::string StatusLine() const { return window.lastCheckLabel->text().toStdString(); }

    // Members are built in declaration order, so everything the constructor body and later members
    // use (directories, service, server, clock, log, store, window) already exists.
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
    // Wraps errors, and is handed to both the window and the cycle, so failures from either path
    // reach the same recorder.
    TickFailureErrors tickErrors{errors};
    TFPrincipal window{store, tickErrors};
    std::unique_ptr<MonitorOperations> operations;
    std::unique_ptr<MonitorCycle> cycle;
    std::unique_ptr<WindowCycleLink> link;
};

// The first line of every tooltip, followed by the state's explanation.
const std::string kTray = "Monitor de Promoções Scanntech\n";

// Consultar agora runs the check even though it is not due. The window shows Checking while every
// request waits, then the status line, tooltip and icon report the result.
TEST(CheckStatus, CheckNowRunsTheCheckAndTheWindowSaysWhatItDid) {
    Desk desk;
    EXPECT_EQ(desk.StatusLine(), "Aguardando a primeira consulta.");
    EXPECT_EQ(desk.Tooltip(), kTray + "Aguardando a primeira consulta.");
    EXPECT_TRUE(desk.TrayShows(MonitorState::Working));
    std::vector<MonitorState> during;
    desk.answer = [&](const sandbox::ReceivedRequest& r) {
        // The window waits for the answer, so its state is still while this looks at it.
        during.push_back(desk.window.State());
        return desk.service.Handle(r);
    };
    EXPECT_EQ(desk.window.size(), QSize(429, 386)) << "one line taller";
    // A QRect's bottom is its top plus height minus one, so bottom() + 1 places the label directly
    // below the footer panel with no gap.
    EXPECT_EQ(desk.window.lastCheckLabel->geometry().top(),
              desk.window.footerPanel->geometry().bottom() + 1);
    const QList<QAction*> items = desk.window.PMRxAplication->actions();
    // The tray menu has four items: check-now is second and Atividade is third.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1]->text(), "Consultar agora");
    EXPECT_EQ(items[2]->text(), "Atividade");

    desk.window.checkNowItem->trigger();
    Settle();
    // Seven accepted sale posts: the sample's five sales plus the two cancellations counted in
    // Atividade below.
    EXPECT_EQ(desk.database.Scalar("select count(*) from logst where tipo = 'EnviarVenda' and "
                                   "codigoresposta = 200"),
              "7")
        << "the check ran although it was not due";
    // The next promotion check moved from the far-off value to two minutes after the fake clock's
    // time of the check.
    EXPECT_EQ(desk.database.Scalar("select dataproximaconsultapromocao from config_scanntech"),
              "2023-12-09 14:35:05");
    const std::string done =
        "Última consulta às 14:33: 5 vendas enviadas. Nenhuma venda aguardando envio.";
    EXPECT_EQ(desk.StatusLine(), done);
    EXPECT_EQ(desk.Tooltip(), kTray + "Funcionando normalmente. Última consulta às 14:33.");
    EXPECT_TRUE(desk.TrayShows(MonitorState::Working));
    ASSERT_FALSE(during.empty());
    // Every state recorded during a request is Checking.
    EXPECT_EQ(during, std::vector<MonitorState>(during.size(), MonitorState::Checking))
        << "checking now, while every request waits for its answer";
    EXPECT_TRUE(desk.errors.messages.empty());

    ActivityWindow& activity = desk.Activity();
    EXPECT_TRUE(activity.isVisible());
    const std::string rows = desk.database.Scalar("select count(*) from logst");
    // Atividade lists one row per logst row.
    EXPECT_EQ(std::to_string(activity.exchanges->rowCount()), rows);
    // The sample store's five sales, two of them cancelled: five sales and two cancellations.
    std::map<QString, int> kinds;
    for (int i = 0; i < activity.exchanges->rowCount(); ++i) {
        ++kinds[activity.exchanges->item(i, 1)->text()];
        EXPECT_EQ(activity.exchanges->item(i, 3)->text(), "Aceita") << i;
        // Column 0 of an accepted exchange takes the colour for status 200.
        EXPECT_EQ(activity.exchanges->item(i, 0)->background().color(), OutcomeColour(200));
    }
    EXPECT_EQ(kinds["Envio de venda"], 5);
    EXPECT_EQ(kinds["Cancelamento"], 2);
    EXPECT_EQ(kinds["Promoções"], 2);
    EXPECT_EQ(kinds["Pedido de reenvio"], 2);
    EXPECT_EQ(activity.pending->text(), "Nenhuma venda aguardando envio.");
    EXPECT_EQ(activity.chart->Title(),
              "Vendas e cancelamentos aceitos pela Scanntech por dia, últimos 14 dias");
    const std::vector<DailyChart::Counts>& days = activity.chart->DayCounts();
    // Fourteen days, with today last at index 13 and the day before at index 12.
    ASSERT_EQ(days.size(), 14u);
    // The third count stays 0 here. The refused-sales case below puts its five refused movements
    // there.
    EXPECT_EQ(days[13], (DailyChart::Counts{5, 2, 0}))
        << "today, by the monitor's clock, as the status line counts: 5 sales";
    EXPECT_EQ(days[12], (DailyChart::Counts{0, 0, 0}));
    activity.hide();
}

// As the service says it at its start: without a config_scanntech row every check fails.
TEST(CheckStatus, AStoreWithoutItsServiceRowIsToldAtTheStart) {
    const std::string missing = messages::kNoServiceRow;
    for (const bool row : {true, false}) {
        SCOPED_TRACE(row ? "a row" : "no row");
        Desk desk;
        if (!row) {
            // With the row deleted after the desk was built, hiding and showing the window makes
            // it reconnect and read the store again, as at the start.
            desk.database.Exec("delete from config_scanntech");
            desk.window.hide();
            desk.window.show();  // reconnects, as at the start
            Settle();
        }
        desk.link->SayIfTheServiceIsNotSetUp(desk.notices);
        EXPECT_EQ(desk.StatusLine(), row ? "Aguardando a primeira consulta." : missing);
        EXPECT_EQ(
            desk.Tooltip(),
            kTray + (row ? "Aguardando a primeira consulta."
                         : "Serviço Scanntech não configurado (config_scanntech sem linha)."));
        EXPECT_TRUE(desk.TrayShows(row ? MonitorState::Working : MonitorState::Failing));
        // An alert is given only when the row is missing, and it carries the same text as the
        // status line.
        ASSERT_EQ(desk.notices.alerts.size(), row ? 0u : 1u);
        if (!row) {
            EXPECT_EQ(desk.notices.alerts[0].text, missing);
        }
    }
}

// Each outcome in the status line, the tray icon and the tooltip's second line; a check that
// did not get through is listed in "Atividade" with its reason.
TEST(CheckStatus, WhyTheCheckFailedInWordsForTheCashier) {
    struct Case {
        const char* name;
        std::function<void(Desk&)> arrange;
        const char* text;
        MonitorState state;
        const char* why;
        const char* listed;  // the failed check's row in "Atividade", "" for none
    };
    const std::vector<Case> cases{
        {"credentials refused",
         [](Desk& d) {
             // Every request is refused with 401.
             d.answer = [](const sandbox::ReceivedRequest&) {
                 return sandbox::Reply::Json(401, R"({"message":"Unauthorized"})");
             };
         },
         "Última consulta às 14:33: Usuário ou senha recusados pela Scanntech. 5 vendas "
         "aguardando envio.",
         MonitorState::Failing, "Usuário ou senha recusados pela Scanntech.",
         "Falhou: usuário ou senha recusados"},
        {"service down",
         [](Desk& d) {
             // Points the service at a loopback port where this case expects no answer, so the
             // check reports no response.
             d.database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
         },
         "Última consulta às 14:33: Scanntech não respondeu. 5 vendas aguardando envio.",
         MonitorState::Attention,
         "Scanntech não respondeu na última consulta; nova tentativa a cada minuto.",
         "Falhou: Scanntech não respondeu"},
        {"sales refused",
         [](Desk& d) {
             d.answer = [&d](const sandbox::ReceivedRequest& r) {
                 // Only the POSTs of movements are refused with 400. Everything else reaches the
                 // service, so the check itself gets through and lists no failed Consulta row.
                 if (r.method == "POST" && r.path.ends_with("/movimientos")) {
                     return sandbox::Reply::Json(400, R"({"message":"Bad Request"})");
                 }
                 return d.service.Handle(r);
             };
         },
         "Última consulta às 14:33: Nenhuma venda enviada, 5 não aceitas. 5 vendas aguardando "
         "envio.",
         MonitorState::Attention, "5 vendas recusadas pela Scanntech.", ""},
        {"database down", [](Desk& d) { d.DatabaseDown(); },
         "Última consulta às 14:33: Banco de dados indisponível.", MonitorState::Failing,
         "Banco de dados indisponível.", "Falhou: banco de dados indisponível"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        c.arrange(desk);
        desk.window.checkNowItem->trigger();
        Settle();
        EXPECT_EQ(desk.StatusLine(), c.text);
        EXPECT_EQ(desk.Tooltip(), kTray + c.why);
        EXPECT_EQ(desk.window.State(), c.state);
        EXPECT_TRUE(desk.TrayShows(c.state));
        EXPECT_FALSE(desk.TrayShows(MonitorState::Working));
        // The database is allowed back and ticked once, so the Atividade window can read the
        // store's log.
        if (std::string(c.name) == "database down") {
            testing::AdminExec("alter database " + desk.database.Name() +
                               " with allow_connections true");
            desk.Tick();
        }
        ActivityWindow& activity = desk.Activity();
        int listed = 0;
        for (int i = 0; i < activity.exchanges->rowCount(); ++i) {
            // Only rows of kind Consulta are counted: these are the failed checks themselves.
            if (activity.exchanges->item(i, 1)->text() != "Consulta") continue;
            ++listed;
            EXPECT_EQ(activity.exchanges->item(i, 3)->text(), c.listed);
            // The time shown comes from the fake clock at the moment of the check.
            EXPECT_EQ(activity.exchanges->item(i, 0)->text(), "09/12/2023 14:33:05");
        }
        // Exactly one failed-check row when listed is non-empty, none otherwise.
        EXPECT_EQ(listed, *c.listed != 0 ? 1 : 0);
        if (std::string(c.name) == "sales refused") {
            EXPECT_EQ(activity.exchanges->item(0, 1)->text(), "Envio de venda");
            EXPECT_EQ(activity.exchanges->item(0, 3)->text(), "Recusada (400)");
            // The five refused sales appear in today's third count.
            EXPECT_EQ(activity.chart->DayCounts()[13], (DailyChart::Counts{0, 0, 5}));
        }
        activity.hide();
    }
}

// Scanntech silent once is worth a look; silent check after check, it is failing.
TEST(CheckStatus, AServiceSilentCheckAfterCheckTurnsTheIconRed) {
    // The clock moves one minute before each manual check. The first silence gives Attention, and
    // every later one in a row gives Failing with the count of checks without an answer.
    Desk desk;
    desk.database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
    const std::vector<std::pair<MonitorState, std::string>> expected{
        {MonitorState::Attention,
         "Scanntech não respondeu na última consulta; nova tentativa a cada minuto."},
        {MonitorState::Failing, "2 consultas seguidas sem resposta da Scanntech."},
        {MonitorState::Failing, "3 consultas seguidas sem resposta da Scanntech."},
    };
    for (const auto& [state, why] : expected) {
        desk.clock.AdvanceMinutes(1);
        desk.window.checkNowItem->trigger();
        Settle();
        EXPECT_EQ(desk.window.State(), state);
        EXPECT_TRUE(desk.TrayShows(state));
        EXPECT_EQ(desk.Tooltip(), kTray + why);
    }
    // Restoring the sandbox URL ends the silence: the next check returns the window to Working.
    desk.database.Exec("update config_scanntech set urlbase = '" + desk.server.BaseUrl() + "'");
    desk.clock.AdvanceMinutes(1);
    desk.window.checkNowItem->trigger();
    Settle();
    EXPECT_EQ(desk.window.State(), MonitorState::Working);
    EXPECT_TRUE(desk.TrayShows(MonitorState::Working));
    ActivityWindow& activity = desk.Activity();
    EXPECT_EQ(activity.exchanges->item(0, 1)->text(), "Envio de venda") << "the newest first";
    int failed = 0;
    for (int i = 0; i < activity.exchanges->rowCount(); ++i) {
        failed += activity.exchanges->item(i, 1)->text() == "Consulta" ? 1 : 0;
    }
    // Each of the three silent checks left its own Consulta row.
    EXPECT_EQ(failed, 3);
    activity.hide();
}

// The database going down while the desktop runs: one alert when it goes, the icon and the
// status line meanwhile, no message box at every minute, and a notice when it is back.
TEST(CheckStatus, ADatabaseThatGoesDownIsToldOnceAndItsReturnToo) {
    Desk desk;
    // A first successful check sets the status line the database failure is compared against.
    desk.window.checkNowItem->trigger();
    Settle();
    ASSERT_EQ(desk.StatusLine(),
              "Última consulta às 14:33: 5 vendas enviadas. Nenhuma venda aguardando envio.");
    desk.DatabaseDown();
    // Three ticks and one manual check all fail while the database is down. Together they give one
    // alert, no message box, and a timer that keeps running.
    desk.Tick();
    desk.Tick();
    desk.window.checkNowItem->trigger();
    Settle();
    desk.Tick();
    const std::string down = "Última consulta às 14:33: Banco de dados indisponível.";
    EXPECT_EQ(desk.StatusLine(), down);
    EXPECT_EQ(desk.Tooltip(), kTray + "Banco de dados indisponível.");
    EXPECT_TRUE(desk.TrayShows(MonitorState::Failing));
    EXPECT_TRUE(desk.errors.messages.empty()) << "no message box";
    ASSERT_EQ(desk.notices.alerts.size(), 1u) << "one alert for four failed ticks";
    EXPECT_EQ(desk.notices.alerts[0].text,
              "O banco de dados da loja não está respondendo.\n\nO monitor continua tentando a "
              "cada minuto e avisa quando ele voltar; o ícone na bandeja fica vermelho enquanto "
              "isso.");
    // No tray notice is shown while the database is down. It is kept for the moment it comes back.
    EXPECT_TRUE(desk.window.LastTrayNotice().isEmpty());
    EXPECT_TRUE(desk.window.tmImportaPromocao().Enabled()) << "the minute goes on";

    testing::AdminExec("alter database " + desk.database.Name() + " with allow_connections true");
    // One tick after connections are allowed again is enough to recover. The notice goes to both
    // the tray and the status line, and the icon and tooltip return to the working state of the
    // last successful check.
    desk.Tick();
    const QString back =
        "O banco de dados da loja voltou a responder; o monitor segue normalmente.";
    EXPECT_EQ(desk.window.LastTrayNotice(), back);
    EXPECT_EQ(desk.StatusLine(), back.toStdString());
    EXPECT_TRUE(desk.TrayShows(MonitorState::Working)) << "as before it went down";
    EXPECT_EQ(desk.Tooltip(), kTray + "Funcionando normalmente. Última consulta às 14:33.");
    EXPECT_EQ(desk.notices.alerts.size(), 1u);
}

// After a restart the window tells the last check from the store's exchange log.
TEST(CheckStatus, TheLastCheckIsToldFromTheStoresHistoryAtTheStart) {
    // Each case stores one promotion-check row with the given response status and expects a status
    // line and state for it: 200 is working, 0 had no answer, 401 had its credentials refused.
    struct Case {
        int status;
        const char* text;
        MonitorState state;
    };
    const Case cases[] = {
        {200, "Última consulta em 08/12 às 10:15: Scanntech respondeu. 5 vendas aguardando envio.",
         MonitorState::Working},
        {0,
         "Última consulta em 08/12 às 10:15: Scanntech não respondeu. 5 vendas aguardando "
         "envio.",
         MonitorState::Attention},
        {401,
         "Última consulta em 08/12 às 10:15: Usuário ou senha recusados pela Scanntech. 5 vendas "
         "aguardando envio.",
         MonitorState::Failing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Desk desk;
        // Before any row is inserted the log is empty and the window still waits for a first
        // check.
        desk.link->ShowWhatTheStoreRemembers();
        EXPECT_EQ(desk.StatusLine(), "Aguardando a primeira consulta.") << "an empty log";
        desk.database.Exec(
            "insert into logst (tipo, datahorasolicitacao, tempogasto, codigoresposta) values "
            "('PROMOCAO', '2023-12-08 10:15:00', 40, " +
            std::to_string(c.status) + ")");
        // Rebuilds the status line and state from the newest exchange the store has logged.
        desk.link->ShowWhatTheStoreRemembers();
        EXPECT_EQ(desk.StatusLine(), c.text);
        EXPECT_EQ(desk.window.State(), c.state);
        EXPECT_TRUE(desk.TrayShows(c.state));
    }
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
        // Records each status passed to Terminate instead of failing the test.
        desk.window.Terminate = [&](int status) { terminated.push_back(status); };
        // Ends both of the window's sessions, its data module's connection and its other database
        // connection, waiting up to 5000 ms each, so its lock is freed.
        testing::AdminExec(
            "select pg_terminate_backend(pid, 5000) from pg_stat_activity where pid in (" +
            std::to_string(desk.store.DM1()->ZConnection1.BackendPid()) + ", " +
            std::to_string(desk.store.DBPostgres().BackendPid()) + ")");
        // Another monitor takes the freed lock before the window does anything again.
        testing::OtherMonitor other(desk.database);
        ASSERT_TRUE(other.TakeTheLock());

        // The second run is where the window must not repeat itself: one message, one termination
        // with status 1, a stopped timer, and nothing logged.
        c.tick(desk);
        c.tick(desk);
        EXPECT_EQ(desk.errors.messages,
                  std::vector<std::string>{messages::HeldElsewhere(
                      messages::ProgramAt("scanntech-monitord", "127.0.0.1"))});
        EXPECT_EQ(terminated, std::vector<int>{1});
        EXPECT_FALSE(desk.window.tmImportaPromocao().Enabled());
        EXPECT_EQ(desk.database.Scalar("select count(*) from logst"), "0") << "nothing checked";
        EXPECT_EQ(desk.StatusLine(), "Aguardando a primeira consulta.");
    }
}

}  // namespace
}  // namespace monitor
