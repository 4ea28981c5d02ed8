#include "app/headless_shell.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>

#include "app/check_outcome.h"
#include "app/check_summary.h"
#include "app/exit_status.h"
#include "app/interval_text.h"
#include "app/loop_timer.h"
#include "app/monitor_cycle.h"
#include "app/monitor_lock.h"
#include "app/service_notifier.h"
#include "app/stderr_notices.h"
#include "app/store_operations.h"
#include "common/clock.h"
#include "common/messages_pt.h"
#include "common/platform.h"
#include "notices/error_log.h"
#include "store/service_row.h"
#include "store/store_database.h"

namespace monitor {
namespace {

std::string Stamp(const Clock& clock) {
    return "[" + FormatSqlTimestamp(clock.Now()).substr(0, 19) + "] ";
}

/** One line before and after each check, with what the check changed in the store and how it
 *  went; the line after goes to the journal as info, whatever the outcome: a failure has its own
 *  entries at error level. */
class SummaryPrinter final : public CheckObserver {
  public:
    SummaryPrinter(db::Connection& connection, const Clock& clock, CheckOutcomeRecorder& outcome)
        : summary_(connection), clock_(clock), outcome_(outcome) {}

    void CheckStarting() override {
        std::cout << Stamp(clock_) << messages::kCheckStarted << std::endl;
        before_ = Counted();
        outcome_.CheckStarting();
    }
    void CheckFinished() override {
        outcome_.CheckFinished();
        const std::optional<StoreCounts> after = Counted();
        std::string line = Stamp(clock_) + messages::kCheckEnded;
        if (before_ && after) {
            if (const std::optional<CheckExchanges> check = ExchangesOfTheCheck())
                line += ": " + CheckSummary::Describe(*before_, *after, *check);
        }
        if (const std::optional<CheckOutcome>& o = outcome_.Last()) {
            const RequestCounts& r = o->requests;
            line += messages::RequestFigures(r.total, r.noAnswer, r.failed) + CheckOutcomeText(*o);
        }
        std::cerr << JournalLine(JournalPriority::Info, line) << std::endl;
    }
    void StepFailed(const std::string& routine, const std::string& message) override {
        outcome_.StepFailed(routine, message);
    }
    void TickFailed(const std::string& message) override {
        tickFailed_ = true;
        outcome_.TickFailed(message);
    }
    void RequestDone(int status) override { outcome_.RequestDone(status); }
    void RequestFailed(const http::RequestFailure& failure) override {
        outcome_.RequestFailed(failure);
    }
    void SaleSkipped(std::int32_t codvenda) override { outcome_.SaleSkipped(codvenda); }
    void PendingListed(const std::vector<std::int32_t>& sales) override {
        outcome_.PendingListed(sales);
    }

    /** A tick has failed before its check could start. */
    bool TickFailedSeen() const noexcept { return tickFailed_; }

  private:
    std::optional<StoreCounts> Counted() noexcept {
        try {
            return summary_.Count();
        } catch (const std::exception& e) {
            std::cout << messages::NoSummary(e.what()) << std::endl;
            return std::nullopt;
        }
    }

    std::optional<CheckExchanges> ExchangesOfTheCheck() noexcept {
        try {
            return summary_.ExchangesSince(*before_);
        } catch (const std::exception& e) {
            std::cout << messages::NoSummary(e.what()) << std::endl;
            return std::nullopt;
        }
    }

    CheckSummary summary_;
    const Clock& clock_;
    CheckOutcomeRecorder& outcome_;
    std::optional<StoreCounts> before_;
    bool tickFailed_ = false;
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

/** The timer's period, kMonitorTickInterval. MONITOR_TICK_MS, for the tests of the long-running
 *  program only, shortens it so that they need not wait minutes between checks. */
std::chrono::milliseconds TickInterval() {
    const char* text = std::getenv("MONITOR_TICK_MS");
    const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return ms > 0 ? std::chrono::milliseconds(ms) : kMonitorTickInterval;
}

/** What the service does about the one-monitor lock: while another monitor holds it this one
 *  checks nothing, says so once each time it loses out (in the error log, so on standard error
 *  too) and says when it holds the store again. */
class LockReporter final : public LockObserver {
  public:
    LockReporter(ErrorLog& log, UnhandledErrors& errors) : log_(log), errors_(errors) {}

    void HeldElsewhere(const std::string& text) override {
        heldElsewhere_ = true;
        const std::string message = text + messages::kLockWaits;
        try {
            log_.GravaLogErro("", "", "MonitorLock", message, true);
        } catch (const std::exception& e) {
            errors_.ShowUnhandled(std::string(e.what()) + "\n" + message);
        }
    }
    void HeldAgain() override {
        heldElsewhere_ = false;
        std::cout << messages::kHoldsStoreAgain << std::endl;
    }
    bool HeldElsewhereNow() const noexcept { return heldElsewhere_; }

  private:
    ErrorLog& log_;
    UnhandledErrors& errors_;
    bool heldElsewhere_ = false;
};

}  // namespace

int RunHeadless(const ProgramOptions& options) {
    platform::CatchStopRequests();

    SystemClock clock;
    StderrNotices notices(std::cerr);
    StderrUnhandledErrors stderrErrors(std::cerr);
    SingleErrorBox errors(stderrErrors);
    ErrorLog log(options.dir, "scanntech-monitor", clock, notices);
    // Every entry goes to the journal too, at error level.
    log.SetMirror([](const std::string& routine, const std::string& message) {
        std::cerr << JournalLine(JournalPriority::Error, routine + ": " + message) << std::endl;
    });
    ServiceNotifier notifier;
    StoreDatabase store(options.dir, log, notices);
    store.CriaDM();
    // What another monitor on the same database is told about this one.
    if (TDM1* dm = store.DM1())
        dm->ZConnection1.Params().applicationName = platform::ExecutablePath().stem().string();
    if (!store.ConectarBanco()) {
        return store.ConfigurationError() ? kExitConfiguration : kExitFailure;
    }
    notifier.Ready();
    notifier.Watchdog();
    TDM1& dm = *store.DM1();
    if (dm.QConfigScannTech.IsEmpty()) {
        std::cerr << kNoServiceRowText << std::endl;
    }
    std::cout << messages::Connected(store.RazaoSocial(), store.Cnpj()) << "\n"
              << IntervalText(dm.QConfigScannTech) << std::endl;

    const std::unique_ptr<MonitorOperations> operations = CreateStoreOperations({store, clock});
    LoopTimer timer;
    MonitorCycle cycle(dm, *operations, timer, clock, log, notices, errors);
    // The check looks for a stop between its steps and its uploads, and the watchdog hears from
    // it there and after every request: at least once per request (unit: WatchdogSec=).
    cycle.SetStopRequested([] { return platform::StopRequested(); });
    cycle.SetHeartbeat([&notifier] { notifier.Watchdog(); });
    CheckOutcomeRecorder outcome(
        dm, clock, [&notifier](const CheckOutcome& o) { notifier.Status(CheckOutcomeText(o)); });
    SummaryPrinter printer(dm.ZConnection1, clock, outcome);
    cycle.SetObserver(&printer);

    // The lock lives on the main session; the check writes on the framework one too.
    MonitorLock lock(dm.ZConnection1);
    lock.Watch(store.DBPostgres());
    LockReporter lockReporter(log, errors);
    cycle.SetMonitorLock(&lock, &lockReporter);
    if (options.once) {
        cycle.tmImportaPromocaoTimer();
        notifier.Stopping();
        return lockReporter.HeldElsewhereNow() || printer.TickFailedSeen() ? 1 : 0;
    }

    timer.OnTick([&cycle] { cycle.tmImportaPromocaoTimer(); });
    timer.SetInterval(TickInterval());
    timer.SetEnabled(true);
    std::cout << messages::Monitoring(timer.Interval()) << std::endl;
    // A service that starts, or is started again, runs a due check at once (when it is the
    // store's only monitor).
    cycle.tmImportaPromocaoTimer();
    // Woken at least twice per watchdog interval to ping it.
    const std::chrono::milliseconds longest =
        notifier.WatchdogInterval() ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                          *notifier.WatchdogInterval() / 2)
                                    : kMonitorTickInterval;
    while (!WaitForTickOrStop(timer, longest)) {
        notifier.Watchdog();
        timer.FireIfDue();
    }
    notifier.Stopping();
    std::cout << messages::kStopped << std::endl;
    return 0;
}

}  // namespace monitor
