#include "app/headless_shell.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>

#include "app/check_outcome.h"
#include "app/check_summary.h"
#include "app/interval_text.h"
#include "app/loop_timer.h"
#include "app/monitor_cycle.h"
#include "app/service_notifier.h"
#include "app/stderr_notices.h"
#include "app/store_operations.h"
#include "common/clock.h"
#include "common/platform.h"
#include "notices/error_log.h"
#include "store/store_database.h"

namespace monitor {
namespace {

std::string Stamp(const Clock& clock) {
    return "[" + FormatSqlTimestamp(clock.Now()).substr(0, 19) + "] ";
}

/** One line before and after each check, with what the check changed in the store and how it
 *  went; the line after goes to the journal as info, or as a warning when the check failed. */
class SummaryPrinter final : public CheckObserver {
  public:
    SummaryPrinter(db::Connection& connection, const Clock& clock, CheckOutcomeRecorder& outcome)
        : summary_(connection), clock_(clock), outcome_(outcome) {}

    void CheckStarting() override {
        std::cout << Stamp(clock_) << "check started" << std::endl;
        before_ = Counted();
        outcome_.CheckStarting();
    }
    void CheckFinished() override {
        outcome_.CheckFinished();
        const std::optional<StoreCounts> after = Counted();
        std::string line = Stamp(clock_) + "check ended";
        if (before_ && after) line += ": " + CheckSummary::Describe(*before_, *after);
        JournalPriority priority = JournalPriority::Info;
        if (const std::optional<CheckOutcome>& o = outcome_.Last()) {
            const ExchangesAfter& e = o->exchanges;
            line += "; exchanges " + std::to_string(e.total) + ", without answer " +
                    std::to_string(e.noAnswer) + ", answered 400 or more " +
                    std::to_string(e.failed) + "; " + CheckOutcomeText(*o);
            if (o->result != CheckResult::Done) priority = JournalPriority::Warning;
        }
        std::cerr << JournalLine(priority, line) << std::endl;
    }
    void StepFailed(const std::string& routine, const std::string& message) override {
        outcome_.StepFailed(routine, message);
    }
    void TickFailed(const std::string& message) override { outcome_.TickFailed(message); }

  private:
    std::optional<StoreCounts> Counted() noexcept {
        try {
            return summary_.Count();
        } catch (const std::exception& e) {
            std::cout << "(no summary: " << e.what() << ")" << std::endl;
            return std::nullopt;
        }
    }

    CheckSummary summary_;
    const Clock& clock_;
    CheckOutcomeRecorder& outcome_;
    std::optional<StoreCounts> before_;
};

/** Waits for the next tick or a stop request; returns true when told to stop. A check in
 *  progress only looks whether a request is waiting, so a stop never falls between an upload
 *  and the flag that records it. */
bool WaitForTickOrStop(const LoopTimer& timer, std::chrono::milliseconds longest) {
    using namespace std::chrono;
    milliseconds wait = seconds(1);
    if (const auto next = timer.NextTick()) {
        wait = std::max(milliseconds(0), duration_cast<milliseconds>(*next - steady_clock::now()));
    }
    return platform::WaitForStopRequest(std::min(wait, longest));
}

}  // namespace

int RunHeadless(const ProgramOptions& options) {
    platform::CatchStopRequests();

    SystemClock clock;
    StderrNotices notices(std::cerr);
    StderrUnhandledErrors stderrErrors(std::cerr);
    SingleErrorBox errors(stderrErrors);
    ErrorLog log(options.dir, "scanntech-monitor", clock, notices);
    // Every entry goes to the journal too, at error level.
    log.SetMirror([](const std::string& funcao, const std::string& erro) {
        std::cerr << JournalLine(JournalPriority::Error, funcao + ": " + erro) << std::endl;
    });
    ServiceNotifier notifier;
    StoreDatabase store(options.dir, log, notices);
    if (!store.ConectarBanco()) return 1;
    notifier.Ready();
    notifier.Watchdog();
    TDM1& dm = *store.DM1();
    std::cout << "Connected: " << store.RazaoSocial() << " " << store.Cnpj() << "\n"
              << TextoIntervalo(dm.QConfigScannTech) << std::endl;

    const std::unique_ptr<MonitorOperations> operations =
        CreateStoreOperations({store, clock, log, notices});
    LoopTimer timer;
    MonitorCycle cycle(dm, *operations, timer, clock, log, notices, errors);
    // The check looks for a stop between its steps; that is where the watchdog hears from it.
    cycle.SetStopRequested([&notifier] {
        notifier.Watchdog();
        return platform::StopRequested();
    });
    CheckOutcomeRecorder outcome(
        dm, clock, [&notifier](const CheckOutcome& o) { notifier.Status(CheckOutcomeText(o)); });
    SummaryPrinter printer(dm.ZConnection1, clock, outcome);
    cycle.SetObserver(&printer);

    if (options.once) {
        cycle.tmImportaPromocaoTimer();
        notifier.Stopping();
        return 0;
    }

    timer.OnTick([&cycle] { cycle.tmImportaPromocaoTimer(); });
    timer.SetInterval(std::chrono::milliseconds(60000));
    timer.SetEnabled(true);
    std::cout << "Monitoring: the schedule is looked at once a minute. Stop with SIGTERM or "
                 "Ctrl+C."
              << std::endl;
    // Woken at least twice per watchdog interval to ping it.
    const std::chrono::milliseconds longest =
        notifier.WatchdogInterval() ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                          *notifier.WatchdogInterval() / 2)
                                    : std::chrono::milliseconds(60000);
    while (!WaitForTickOrStop(timer, longest)) {
        notifier.Watchdog();
        timer.FireIfDue();
    }
    notifier.Stopping();
    std::cout << "Stopped." << std::endl;
    return 0;
}

}  // namespace monitor
