#include "gui/desktop_shell.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/monitor_cycle.h"
#include "app/store_operations.h"
#include "common/clock.h"
#include "common/messages_pt.h"
#include "common/platform.h"
#include "gui/cycle_link.h"
#include "gui/main_window.h"
#include "gui/message_box_errors.h"
#include "gui/pictures.h"
#include "gui/qt_notices.h"
#include "notices/error_log.h"
#include "store/store_database.h"

namespace monitor {
namespace {

// A stop request (SIGTERM when the session ends, Ctrl+C; on Windows a console control event)
// closes the window as "Sair" does; a check under way looks at it between its steps.
void CloseOnStopRequests(TFPrincipal& window) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
        if (!platform::StopRequested()) return;
        poll->stop();
        window.Sair1Click();
    });
    poll->start(200);
}

}  // namespace

int RunDesktop(int argc, char** argv, const ProgramOptions& options) {
    // Before Qt starts its threads, so that they leave the requests to this one.
    platform::CatchStopRequests();
    QApplication application(argc, argv);
    application.setApplicationName("scanntech-monitor");
    // Every window's icon on the task bar, the small ones' included.
    QApplication::setWindowIcon(MonitorIcon());
    // The window hides behind the tray icon; only "Sair" or closing the window ends the program.
    application.setQuitOnLastWindowClosed(false);

    SystemClock clock;
    QtNotices notices;
    MessageBoxErrors messageBoxes;
    SingleErrorBox singleBox(messageBoxes);
    TickFailureErrors errors(singleBox);
    ErrorLog log(options.dir, "scanntech-monitor", clock, notices);
    StoreDatabase store(options.dir, log, notices);
    store.CriaDM();
    if (store.DM1() == nullptr) return 1;
    // What another monitor on the same database is told about this one.
    store.DM1()->ZConnection1.Params().applicationName = "scanntech-monitor";

    const std::unique_ptr<MonitorOperations> operations = CreateStoreOperations({store, clock});
    TFPrincipal window(store, errors);
    MonitorCycle cycle(*store.DM1(), *operations, window.tmImportaPromocao(), clock, log, notices,
                       errors);
    bool ending = false;
    // A check that is under way when the program ends stops at its next step.
    cycle.SetStopRequested([&ending] { return ending || platform::StopRequested(); });
    window.Terminate = [&ending](int status) {
        ending = true;
        QCoreApplication::exit(status);
    };
    WindowCycleLink link(window, cycle, *store.DM1(), clock, notices, &errors);
    CloseOnStopRequests(window);

    // The event loop shows the window as it starts, so that a failed first connection can
    // end it; a connected window then says at once what every check would fail on.
    QTimer::singleShot(0, &window, [&window, &link, &notices, &ending] {
        window.show();
        if (ending) return;
        link.ShowWhatTheStoreRemembers();
        link.SayIfTheServiceIsNotSetUp(notices);
    });
    return QApplication::exec();
}

}  // namespace monitor
