/*
 * Drives the main monitor window against a cloned test database, recording its unhandled-error
 * messages, its alerts and every request to end the program, so that tests can assert on them
 * while the process keeps running. Each fixture test builds the store, error log and window, shows
 * the window so that it connects, then settles the event queue and checks widgets, the tray icon
 * and the promotion timer. The cases cover a lock held by another monitor, failed connections,
 * long header and status texts, minimising to the tray and quitting. Two standalone tests check
 * that only one unhandled-error box opens at a time, and that the progress window keeps animating
 * while a connection blocks.
 */
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/check_outcome.h"
#include "app/monitor_state.h"
#include "app/monitor_timer.h"
#include "common/messages_pt.h"
#include "db/connection.h"
#include "gui/message_box_errors.h"
#include "gui/qt_notices.h"
#include "modal.h"
#include "support/fake_clock.h"
#include "support/other_monitor.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

using testing::ModalScript;

// Keeps every unhandled-error message in arrival order, so tests can count and compare them
// without any message box opening.
class RecordingErrors final : public UnhandledErrors {
  public:
    void ShowUnhandled(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Events that handlers post during one pass are delivered on the next, so three passes let a short
// chain of follow-up events finish before the test asserts.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

/** The main window on a clone of the sample store; ending the program is recorded. */
class MainWindow : public ::testing::Test {
  protected:
    // The settings file must be in the temp dir before the window is shown, and Terminate is
    // replaced so a request to end the program only records its status.
    MainWindow() {
        database.WriteSettingsFile(dir.Path());
        window.Terminate = [this](int status) { terminated.push_back(status); };
    }
    // Hides the window while every member it refers to is still alive.
    ~MainWindow() override { window.hide(); }

    testing::TestDatabase database{true};
    testing::TempDir dir;
    testing::FakeClock clock;
    testing::RecordingNotices notices;
    // The log, store and window take references to members declared above them, and declaration
    // order guarantees those are already constructed.
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    RecordingErrors errors;
    TFPrincipal window{store, errors};
    // Each exit status the window asked for, in order; an empty vector means the program was never
    // told to end.
    std::vector<int> terminated;
};

// One monitor per store database: while another program holds the lock the window says where
// it runs and ends the program; once it is gone the next monitor starts as ever.
TEST_F(MainWindow, ASecondMonitorSaysWhereTheFirstRunsAndEnds) {
    testing::OtherMonitor first(database);
    // Another program now holds the store's lock, so this window's show must find it taken.
    ASSERT_TRUE(first.TakeTheLock());
    window.show();
    Settle();
    // Exactly one message: the window reports where the holder runs, and reports nothing else.
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0],
              messages::HeldElsewhere(messages::ProgramAt("scanntech-monitord", "127.0.0.1")));
    // Status 1 ends the program, and the timer is never started.
    EXPECT_EQ(terminated, std::vector<int>{1});
    EXPECT_FALSE(window.tmImportaPromocao().Enabled());

    first.Close();  // as a kill -9 would end its session
    // The lock is freed only once the server notices the dead session; showing before that would
    // hit the lock again.
    ASSERT_TRUE(testing::WaitUntilTheStoreIsFree(database));
    // Hiding and showing again repeats the connection attempt, which happens on show.
    window.hide();
    // Clearing the records means the second attempt's checks see only its own results.
    errors.messages.clear();
    terminated.clear();
    window.show();
    Settle();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_TRUE(terminated.empty());
    EXPECT_TRUE(window.tmImportaPromocao().Enabled());
}

// The longest line a check can leave (thousands sent and refused, a failed step, thousands
// waiting and failing) still shows whole in its place, and the tooltip says why the icon asks for a
// look.
TEST_F(MainWindow, TheLongestStatusLineShowsWhole) {
    CheckOutcome outcome;
    // A time late enough in the day to give the date-and-time part of the line its widest form.
    outcome.time = EncodeDateTime(2026, 12, 11, 14, 33);
    outcome.exchanges.salesSent = 12345;
    outcome.exchanges.salesRefused = 1234;
    outcome.failedSteps = 2;
    outcome.pending = 12345;
    outcome.failing = {12345, EncodeDateTime(2026, 12, 5)};
    const std::string text = CheckOutcomeText(outcome);
    // Guards that the failed-step sentence is in the text, so the height check measures the
    // longest form.
    ASSERT_NE(text.find("Houve um erro"), std::string::npos) << text;
    window.ShowCheckStatus(text);
    window.show();
    Settle();
    const QLabel& label = *window.lastCheckLabel;
    // heightForWidth at the label's current width is the height wrapped text needs, so a value no
    // greater than the actual height means no wrapped line is cut off.
    EXPECT_LE(label.heightForWidth(label.width()), label.height()) << text;
    window.ShowState(StatusOf({false, outcome, 0, std::nullopt, outcome.time}));
    // Of the counts in the outcome, the tooltip names only the refused sales.
    EXPECT_EQ(window.RxTrayIcon1->toolTip(),
              "Monitor de Promoções Scanntech\n1234 vendas recusadas pela Scanntech.");
    EXPECT_EQ(window.State(), MonitorState::Attention);
}

// The longest company name and tax number the store's columns hold (emitente.razaosocial
// varchar(60), cnpjcpf varchar(18)) show whole, the font made smaller where needed; a short
// name keeps the header's font.
TEST_F(MainWindow, TheLongestCompanyNameAndTaxNumberShowWhole) {
    struct Case {
        std::string name;
        std::string cnpj;
        // Whether the name's font must shrink below the caption label's font.
        bool smaller;
    };
    const Case cases[] = {
        {"SUPERMERCADOS IRMÃOS WANDERLEY DA NOSSA SENHORA DA CONCEIÇÃO", "12.345.678/0001-90",
         true},
        {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWW",
         true},
        {"Mercado Bom Preço Ltda", "12.345.678/0001-90", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lengths are counted in QString units, so each accented letter counts as one: 60 fills
        // the column and 22 is a short name.
        ASSERT_EQ(QString::fromStdString(c.name).size(), c.smaller ? 60 : 22);
        // Writes the case into every emitente row, then a hide and show reloads the header from
        // the store.
        database.Exec("update emitente set razaosocial = '" + c.name + "', cnpjcpf = '" + c.cnpj +
                      "'");
        window.hide();
        window.show();
        Settle();
        for (QLabel* label : {window.edtRazaoSocial, window.edtCnpj}) {
            const QFontMetrics metrics(label->font());
            // The single-line advance must fit the contents rect, or the end of the text would be
            // clipped.
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
                << label->objectName().toStdString() << " clipped";
            EXPECT_LE(metrics.height(), label->height());
        }
        EXPECT_EQ(window.edtRazaoSocial->text().toStdString(), c.name);
        EXPECT_EQ(window.edtCnpj->text().toStdString(), c.cnpj);
        // Shrinking is detected by comparing against the caption label above, which keeps the
        // header font.
        EXPECT_EQ(
            window.edtRazaoSocial->font().pointSizeF() < window.lbRazaosocial->font().pointSizeF(),
            c.smaller);
        // However long the text, the font never drops below 4 points.
        EXPECT_GE(window.edtRazaoSocial->font().pointSizeF(), 4.0);
    }
}

TEST_F(MainWindow, ShowsTheStoreHeaderTheIntervalAndStartsTheTimer) {
    // The timer starts only on show, so a constructed but hidden window does no checks.
    EXPECT_FALSE(window.tmImportaPromocao().Enabled()) << "off until the window is shown";
    window.show();
    Settle();

    EXPECT_EQ(window.windowTitle(), "Monitor de Promoções Scanntech Versão: 17");
    EXPECT_EQ(window.size(), QSize(429, 386));
    // Equal minimum and maximum sizes fix the 429 by 386 window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_FALSE(window.Image1->pixmap().isNull());
    EXPECT_EQ(window.Image1->geometry(), QRect(0, 0, 429, 146));

    EXPECT_EQ(window.lbRazaosocial->text(), "Razão social");
    EXPECT_EQ(window.edtRazaoSocial->text(), "Mercado Bom Preço Ltda");
    EXPECT_EQ(window.lbcnpj->text(), "CNPJ");
    EXPECT_EQ(window.edtCnpj->text(), "12.345.678/0001-90");
    EXPECT_EQ(window.lbStatus->text(), "Consulta de Promoções");
    // The sample store's interval of 2 minutes is put into the sentence as the store holds it.
    EXPECT_EQ(window.lbIntervalo->text(), "Será feita a consulta de promoções a cada 2 minutos.");
    // Top to bottom in this order.
    const std::vector<QWidget*> order{window.Image1, window.lbRazaosocial, window.edtRazaoSocial,
                                      window.lbcnpj, window.edtCnpj,       window.footerPanel};
    // QRect::bottom is top plus height minus one, so widgets that touch still pass the
    // top-to-bottom check.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_GE(order[i]->geometry().top(), order[i - 1]->geometry().bottom()) << i;
    }
    EXPECT_EQ(window.footerPanel->geometry(), QRect(0, 227, 429, 113));
    EXPECT_TRUE(window.btnImportar->isVisible());
    // The import button is shown but starts disabled.
    EXPECT_FALSE(window.btnImportar->isEnabled());
    EXPECT_EQ(window.btnImportar->iconSize(), QSize(50, 50));

    EXPECT_TRUE(window.tmImportaPromocao().Enabled());
    // The timer ticks at kMonitorTickInterval and not at the store's minutes between checks.
    EXPECT_EQ(window.tmImportaPromocao().Timer().interval(), kMonitorTickInterval.count());
    EXPECT_EQ(window.RxTrayIcon1->toolTip(),
              "Monitor de Promoções Scanntech\nAguardando a primeira consulta.");
    EXPECT_FALSE(window.RxTrayIcon1->icon().isNull());
    // The tray's context menu is the window's own popup menu object, so its actions are shared.
    ASSERT_EQ(window.RxTrayIcon1->contextMenu(), window.PMRxAplication);
    const QList<QAction*> items = window.PMRxAplication->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Abrir");
    EXPECT_EQ(items[1]->text(), "Consultar agora");
    EXPECT_EQ(items[2]->text(), "Atividade");
    EXPECT_EQ(items[3]->text(), "Sair");
    EXPECT_TRUE(terminated.empty());
    EXPECT_TRUE(notices.alerts.empty());
}

TEST_F(MainWindow, ShowingAgainReconnectsAndReloadsWithoutRestartingTheCountdown) {
    // With a tray reported as present, minimising hides the window to the tray.
    window.TrayAvailable = [] { return true; };
    window.show();
    Settle();
    // The backend process id of the first session, kept so that the reconnect can be proven later.
    const int firstSession = store.DM1()->ZConnection1.BackendPid();
    // Time passes so that a countdown that has not been restarted shows less remaining time.
    QThread::msleep(300);

    // A new name and a null interval show whether opening the window again reloads both from the
    // store.
    database.Exec(
        "update emitente set razaosocial = 'Mercado Novo'; "
        "update config_scanntech set minutosentreconsultapromocao = null");
    window.setWindowState(Qt::WindowMinimized);
    Settle();
    EXPECT_FALSE(window.isVisible()) << "minimised to the tray";
    EXPECT_TRUE(window.tmImportaPromocao().Enabled()) << "monitoring goes on while hidden";

    window.PMSAbrir->trigger();
    Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(window.edtRazaoSocial->text(), "Mercado Novo");
    // A null interval leaves an empty gap between the two words, seen as a double space.
    EXPECT_EQ(window.lbIntervalo->text(), "Será feita a consulta de promoções a cada  minutos.");
    // A different backend id means the window opened a new session.
    EXPECT_NE(store.DM1()->ZConnection1.BackendPid(), firstSession) << "reconnected";
    EXPECT_TRUE(window.tmImportaPromocao().Enabled());
    // The bound is 250 ms below 60000 ms, within the 300 ms slept, so a timer restarted on
    // reopening with a 60000 ms interval would fail it.
    EXPECT_LE(window.tmImportaPromocao().Timer().remainingTime(), 59750)
        << "the running countdown was not restarted";

    // The tray icon's double-click does the same.
    window.setWindowState(Qt::WindowMinimized);
    Settle();
    EXPECT_FALSE(window.isVisible());
    // Emitting activated directly acts as a double-click on the tray icon.
    emit window.RxTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(terminated.empty());
}

TEST_F(MainWindow, WithoutANotificationAreaMinimisingLeavesTheWindowOnTheTaskBar) {
    // With no tray, hiding would leave the user no way to bring the window back.
    window.TrayAvailable = [] { return false; };
    window.show();
    Settle();
    window.setWindowState(Qt::WindowMinimized);
    Settle();
    EXPECT_TRUE(window.isVisible()) << "not hidden: nothing could bring it back";
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.tmImportaPromocao().Enabled());
}

TEST_F(MainWindow, TheCloseButtonAndSairEndTheProgram) {
    struct Case {
        const char* name;
        bool hiddenInTray;
        bool viaMenu;
    } cases[] = {
        {"close button", false, false}, {"Sair", false, true}, {"Sair from the tray", true, true}};
    window.TrayAvailable = [] { return true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case shows the window again and expects its own single status.
        terminated.clear();
        window.show();
        Settle();
        if (c.hiddenInTray) {
            window.setWindowState(Qt::WindowMinimized);
            Settle();
            ASSERT_FALSE(window.isVisible());
        }
        if (c.viaMenu) {
            window.Sair1->trigger();
        } else {
            window.close();
        }
        Settle();
        // Every quit path ends with status 0 and leaves the window hidden, not minimised to the
        // tray.
        EXPECT_EQ(terminated, std::vector<int>{0});
        EXPECT_FALSE(window.isVisible()) << "closed, not minimised to the tray";
    }
}

TEST_F(MainWindow, AFailedFirstConnectionEndsTheProgramWithoutAnyTick) {
    // The alert keeps its first line and says why beneath it; a bad value in the settings file
    // ends the program with the status of a configuration error.
    testing::WriteFile(dir / "arquivo.ini", "[dadosbanco]\nporta=1\n");
    // The settings file points the window at port 1, where the connection fails, so the program
    // ends before the timer ever starts.
    window.show();
    Settle();
    EXPECT_EQ(terminated, std::vector<int>{1});
    EXPECT_FALSE(window.tmImportaPromocao().Enabled());
    ASSERT_EQ(notices.alerts.size(), 1u);
    // Only the start is checked: the fixed first line, the reason naming host:port and the
    // settings file, then the prefix of the driver's own text.
    EXPECT_TRUE(notices.alerts[0].text.starts_with(
        "Não foi possível estabelecer conexão com o Banco de dados!\n" +
        messages::ServerSilent("127.0.0.1:1", (dir / "arquivo.ini").string()) + "\n" +
        messages::kRawDetail + "connection to server at"))
        << notices.alerts[0].text;
}

TEST_F(MainWindow, ABadPortEndsTheProgramAsAConfigurationError) {
    testing::WriteFile(dir / "arquivo.ini", "[dadosbanco]\nporta=abc\n");
    window.show();
    Settle();
    // Status 78 marks a bad setting, unlike the 1 of a failed connection, and no tick is run
    // before the program ends.
    EXPECT_EQ(terminated, std::vector<int>{78});
    ASSERT_EQ(notices.alerts.size(), 1u);
    // The text is compared whole: no driver detail follows, since the port never parsed and no
    // connection was tried.
    EXPECT_EQ(notices.alerts[0].text,
              "Não foi possível estabelecer conexão com o Banco de dados!\n" +
                  messages::PortNotANumber("abc", (dir / "arquivo.ini").string()));
}

// Accepts every visible QMessageBox among the top-level widgets, both to end a scripted box and as
// the rescue.
void AcceptOpenBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            box->accept();
        }
    }
}

TEST(DefaultErrorHandler, ShowsOneMessageBoxCaptionedWithTheTitleAtATime) {
    MessageBoxErrors boxes;
    // Wraps the box-showing errors so that a message arriving while one box is open is counted as
    // dropped rather than shown.
    SingleErrorBox errors(boxes);
    int open = 0;
    QString title, text;
    ModalScript script(
        [&] {
            // Called while the first box is open, so this second message must not add a box.
            errors.ShowUnhandled("second failure while the first is on screen");
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                    ++open;
                    title = box->windowTitle();
                    text = box->text();
                }
            }
            // The box is not application-modal, so the rest of the program keeps getting events.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr)
                << "the tray icon and the timer go on while it waits";
            AcceptOpenBoxes();
        },
        [] { AcceptOpenBoxes(); });
    // Blocks until the scripted step accepts the box; the rescue closes it after five seconds
    // should the step fail.
    errors.ShowUnhandled("connection lost");
    EXPECT_EQ(open, 1);
    EXPECT_EQ(title, "Tarvelo Importação de pedidos");
    EXPECT_EQ(text, "connection lost");
    // One dropped message: the second call made inside the script.
    EXPECT_EQ(errors.Dropped(), 1);
}

// A server slow to answer (another session holds the company table for a while): the progress
// window keeps moving while the window connects, and carries the program's title and icon.
TEST(Connecting, TheProgressWindowKeepsMovingWhileTheServerTakesItsTime) {
    testing::TestDatabase database{true};
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    testing::FakeClock clock;
    QtNotices notices;
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
    StoreDatabase store{dir.Path(), log, notices};
    RecordingErrors errors;
    TFPrincipal window{store, errors};
    // This test expects no request to end the program, so any such request fails it.
    window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };

    // A second session that will hold the company table while the window connects.
    db::Connection other;
    other.Params() = database.Params();
    other.Open();
    // Let go by the server in any case, should the test's own release never come.
    other.Exec("set idle_in_transaction_session_timeout = '20s'");
    other.Exec("begin");
    // An exclusive lock blocks even reads of emitente, so the window's header query waits until
    // commit.
    other.Exec("lock table emitente in access exclusive mode");
    std::vector<std::pair<int, int>> seen;  // the spinner's step and the bar, every 100 ms
    QString title;
    bool icon = false;
    QTimer look;
    // Samples the progress window on each 100 ms tick, and does nothing while none is shown.
    QObject::connect(&look, &QTimer::timeout, [&] {
        TFCarregando* progress = notices.ProgressWindow();
        if (progress == nullptr || !progress->isVisible()) return;
        seen.emplace_back(progress->ActivityIndicator1->Step(), progress->ProgressBar1->value());
        title = progress->windowTitle();
        icon = !progress->windowIcon().isNull();
    });
    look.start(100);
    // About 1.5 s of blocking at 100 ms a sample gives roughly 15 looks, which the check below
    // needs at 10 or more.
    QTimer::singleShot(1500, [&] { other.Exec("commit"); });
    // The timers fire while show has not returned, which is only possible if events are processed
    // during the wait.
    window.show();  // connects, and waits for the table
    look.stop();

    EXPECT_GE(seen.size(), 10u) << "the window's thread went on while the connection waited";
    std::sort(seen.begin(), seen.end());
    // Sorting then unique counts the distinct spinner and bar pairs; 8 or more means the picture
    // changed at nearly every look.
    const auto pictures = std::unique(seen.begin(), seen.end()) - seen.begin();
    EXPECT_GE(pictures, 8) << "a different picture at nearly every look";
    EXPECT_EQ(title, "Monitor de Promoções Scanntech");
    EXPECT_TRUE(icon);
    EXPECT_EQ(window.edtRazaoSocial->text(), "Mercado Bom Preço Ltda");
    // Once connected, the progress window is closed and freed, so the accessor returns null.
    EXPECT_EQ(notices.ProgressWindow(), nullptr) << "closed once connected";
    EXPECT_TRUE(window.tmImportaPromocao().Enabled());
    EXPECT_TRUE(errors.messages.empty());
    window.hide();
}

}  // namespace
}  // namespace monitor
