// Renders the windows on a real X server (Xvfb) into PNG files in the build folder, for a person
// to look at, and checks the few pixels that tell the pictures came out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/check_outcome.h"
#include "app/monitor_cycle.h"
#include "app/monitor_state.h"
#include "app/store_operations.h"
#include "common/clock.h"
#include "common/messages_pt.h"
#include "gui/activity_window.h"
#include "gui/alert_window.h"
#include "gui/cycle_link.h"
#include "gui/main_window.h"
#include "gui/pictures.h"
#include "gui/progress_window.h"
#include "sandbox/sandbox_server.h"
#include "sandbox/scanntech_service.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"
#include "support/test_database.h"

namespace monitor {
namespace {

class NoErrors final : public UnhandledErrors {
  public:
    void ShowUnhandled(const std::string& message) override { ADD_FAILURE() << message; }
};

QString OutputDir() {
    const char* dir = std::getenv("MONITOR_SCREENSHOT_DIR");
    const QString path = dir != nullptr ? QString(dir) : QDir::currentPath() + "/screenshots";
    QDir().mkpath(path);
    return path;
}

QImage Save(QWidget& widget, const char* name) {
    widget.show();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    const QPixmap picture = widget.grab();
    const QString file = OutputDir() + "/" + name + ".png";
    EXPECT_TRUE(picture.save(file)) << file.toStdString();
    return picture.toImage();
}

bool Near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(Screenshots, MainWindow) {
    testing::TestDatabase database(true);
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    testing::FakeClock clock;
    testing::RecordingNotices notices;
    ErrorLog log(dir.Path(), "scanntech-monitor", clock, notices);
    StoreDatabase store(dir.Path(), log, notices);
    NoErrors errors;
    TFPrincipal window(store, errors);
    window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };

    const QImage image = Save(window, "main_window");
    ASSERT_EQ(image.size(), QSize(429, 386));
    EXPECT_TRUE(Near(image.pixelColor(2, 2), QColor(9, 65, 177), 40)) << "the banner's blue";
    EXPECT_EQ(image.pixelColor(5, 330), QColor(Qt::white));
    EXPECT_EQ(window.edtRazaoSocial->text(), "Mercado Bom Preço Ltda");
}

// The window after "Consultar agora" against the sandbox service, and the activity window.
TEST(Screenshots, MainWindowAfterACheckAndTheActivityWindow) {
    testing::TestDatabase database(true);
    testing::TempDir dir;
    testing::TempDir serviceDir;
    database.WriteSettingsFile(dir.Path());
    sandbox::ScanntechService service(serviceDir.Path());
    sandbox::SandboxServer server;
    int requests = 0;
    // Every third request is refused, so the activity window shows both colours.
    server.SetFallback([&](const sandbox::ReceivedRequest& r) {
        return ++requests % 3 == 0 ? sandbox::Reply::Json(400, R"({"message":"Bad Request"})")
                                   : service.Handle(r);
    });
    database.Exec("update config_scanntech set urlbase = '" + server.BaseUrl() + "'");
    // Some history over the past days for the chart, logged day after day as a store would.
    database.Exec(
        "insert into logst (tipo, datahorasolicitacao, tempogasto, codigoresposta, codvenda) "
        "select 'EnviarVenda', current_date + time '10:00' - d * interval '1 day', 40, "
        "case when n % 5 = 0 then 0 else 200 end, 900 + n "
        "from generate_series(12, 1, -1) d, generate_series(1, 3 + d % 4) n");
    // Today, as the pending sales of the sample are dated from the database's today.
    testing::FakeClock clock(AddSeconds(DateOf(SystemClock().Now()), (14 * 60 + 33) * 60 + 5));
    testing::RecordingNotices notices;
    ErrorLog log(dir.Path(), "scanntech-monitor", clock, notices);
    StoreDatabase store(dir.Path(), log, notices);
    store.CriaDM();
    NoErrors errors;
    TFPrincipal window(store, errors);
    window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };
    const std::unique_ptr<MonitorOperations> operations = CreateStoreOperations({store, clock});
    MonitorCycle cycle(*store.DM1(), *operations, window.tmImportaPromocao(), clock, log, notices,
                       errors);
    WindowCycleLink link(window, cycle, *store.DM1(), clock, notices);
    window.show();
    window.checkNowItem->trigger();

    const QImage image = Save(window, "main_window_after_check");
    ASSERT_EQ(image.size(), QSize(429, 386));
    EXPECT_TRUE(window.lastCheckLabel->text().startsWith("Última consulta às 14:33: "))
        << window.lastCheckLabel->text().toStdString();

    // Scanntech out of reach at the next check: a failed check for the activity list.
    database.Exec("update config_scanntech set urlbase = 'http://127.0.0.1:1'");
    window.checkNowItem->trigger();
    Save(window, "main_window_after_failed_check");
    EXPECT_EQ(window.State(), MonitorState::Attention);

    window.activityItem->trigger();
    ASSERT_NE(link.Activity(), nullptr);
    const QImage activity = Save(*link.Activity(), "activity");
    EXPECT_GT(link.Activity()->exchanges->rowCount(), 10);
    EXPECT_EQ(activity.pixelColor(activity.width() / 2, activity.height() - 3).alpha(), 255);
    link.Activity()->hide();
    window.hide();
}

// The main window in each state, as its status line and the tray show it, and once with the
// longest company name the store's column holds.
TEST(Screenshots, MainWindowInEachStateAndTheTrayIcons) {
    testing::TestDatabase database(true);
    testing::TempDir dir;
    database.WriteSettingsFile(dir.Path());
    database.Exec(
        "update emitente set razaosocial = 'SUPERMERCADOS IRMÃOS WANDERLEY DA NOSSA SENHORA DA "
        "CONCEIÇÃO', cnpjcpf = '12.345.678/0001-90'");
    testing::FakeClock clock;
    testing::RecordingNotices notices;
    ErrorLog log(dir.Path(), "scanntech-monitor", clock, notices);
    StoreDatabase store(dir.Path(), log, notices);
    NoErrors errors;
    TFPrincipal window(store, errors);
    window.Terminate = [](int status) { ADD_FAILURE() << "terminated with " << status; };
    window.show();

    const TDateTime now = EncodeDateTime(2026, 12, 13, 14, 40);
    const auto outcome = [&](CheckResult result, std::int64_t refused, std::int64_t pending) {
        CheckOutcome o;
        o.time = EncodeDateTime(2026, 12, 13, 14, 33);
        o.result = result;
        o.exchanges.salesSent = result == CheckResult::Done ? 12 : 0;
        o.exchanges.salesRefused = refused;
        if (result != CheckResult::DatabaseDown) o.pending = pending;
        return o;
    };
    const struct {
        const char* name;
        MonitorFacts facts;
    } states[] = {
        {"working", {false, outcome(CheckResult::Done, 0, 0), 0, std::nullopt, now}},
        {"checking", {true, outcome(CheckResult::Done, 0, 0), 0, std::nullopt, now}},
        {"attention", {false, outcome(CheckResult::Done, 3, 3), 0, std::nullopt, now}},
        {"failing", {false, outcome(CheckResult::DatabaseDown, 0, 0), 1, std::nullopt, now}},
    };
    for (const auto& [name, facts] : states) {
        SCOPED_TRACE(name);
        if (!facts.checking) window.ShowCheckStatus(CheckOutcomeText(*facts.last));
        window.ShowState(StatusOf(facts));
        Save(window, (std::string("main_window_") + name).c_str());
    }

    // The four tray icons side by side at the sizes tray areas use, and eight times as large
    // at 16 and 24 pixels, pixel for pixel, on a light and on a dark task bar.
    constexpr int kZoom = 8;
    const MonitorState order[] = {MonitorState::Working, MonitorState::Checking,
                                  MonitorState::Attention, MonitorState::Failing};
    QImage sheet(4 * (16 + 24 + 32 + 48 + 40) + 4 * (24 * kZoom + 16) + 64, 2 * (24 * kZoom + 16),
                 QImage::Format_ARGB32);
    sheet.fill(QColor(240, 240, 240));
    QPainter painter(&sheet);
    painter.fillRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2, QColor(32, 32, 40));
    for (int band = 0; band < 2; ++band) {
        const int top = band * sheet.height() / 2 + 8;
        int x = 8;
        for (const MonitorState state : order) {
            const QIcon icon = TrayIcon(state);
            for (const int size : {16, 24, 32, 48}) {
                painter.drawPixmap(x, top, icon.pixmap(size, size));
                x += size + 8;
            }
            x += 16;
        }
        for (const MonitorState state : order) {
            const QIcon icon = TrayIcon(state);
            const QImage small = icon.pixmap(band == 0 ? 16 : 24).toImage();
            painter.drawImage(QRect(x, top, small.width() * kZoom, small.height() * kZoom), small);
            x += 24 * kZoom + 16;
        }
    }
    painter.end();
    const QString file = OutputDir() + "/tray_icons.png";
    EXPECT_TRUE(sheet.save(file)) << file.toStdString();
    for (const MonitorState a : order) {
        for (const MonitorState b : order) {
            if (a == b) continue;
            EXPECT_NE(TrayIcon(a).pixmap(16).toImage(), TrayIcon(b).pixmap(16).toImage());
        }
    }
    window.hide();
}

TEST(Screenshots, AlertAndProgressWindows) {
    for (const auto& [name, text] :
         {std::pair{"alert_short",
                    QString("Não foi possível estabelecer conexão com o Banco de dados!")},
          std::pair{"alert_connection_reason",
                    QString::fromStdString(
                        "Não foi possível estabelecer conexão com o Banco de dados!\n" +
                        messages::PortNotANumber("abc", "/var/lib/scanntech-monitor/arquivo.ini"))},
          std::pair{"alert_database_down",
                    QString::fromUtf8(messages::kDatabaseWentDown.data(),
                                      static_cast<qsizetype>(messages::kDatabaseWentDown.size()))},
          std::pair{"alert_long",
                    QString("Erro ao enviar a venda 1002: o servidor não respondeu dentro do "
                            "tempo limite de 5000 ms. ")
                        .repeated(6)}}) {
        SCOPED_TRACE(name);
        TFAlerta alerta;
        AjustaAlerta(alerta, text);
        alerta.Prepare(text, TTipoAlerta::TAPressioneESC, {}, {});
        const QImage image = Save(alerta, name);
        const int h = image.height();
        EXPECT_TRUE(Near(image.pixelColor(1, 1), QColor(9, 65, 177))) << "dark blue at the top";
        EXPECT_TRUE(Near(image.pixelColor(1, h - 2), QColor(191, 209, 244))) << "light blue below";
        EXPECT_EQ(image.pixelColor(5, h / 2), QColor(Qt::white)) << "the white panel";
        alerta.done(0);
    }
    TFCarregando progress;
    progress.Label1->setText("Conectando ao banco de dados...");
    const QImage image = Save(progress, "progress");
    EXPECT_EQ(image.size(), QSize(512, 159));
    EXPECT_TRUE(Near(image.pixelColor(1, 1), QColor(9, 65, 177)));
}

}  // namespace
}  // namespace monitor
