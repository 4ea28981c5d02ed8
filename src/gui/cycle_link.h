// Ties the main window to the monitoring cycle: state, status line, tray, "Consultar agora".
#pragma once

#include <QMetaObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/check_outcome.h"
#include "app/monitor_cycle.h"
#include "app/monitor_lock.h"
#include "app/monitor_state.h"
#include "app/unhandled_errors.h"
#include "common/clock.h"
#include "gui/activity_window.h"
#include "gui/main_window.h"
#include "notices/notices.h"
#include "store/dm1.h"

namespace monitor {

/** The default error handler for the cycle, less the failed ticks the window already shows: a
 *  tick that could not reach the database is said by the tray icon, the status line and one
 *  alert when the database goes down, not by a message box at every minute. */
class TickFailureErrors final : public UnhandledErrors {
  public:
    explicit TickFailureErrors(UnhandledErrors& inner) : inner_(inner) {}
    void ShowUnhandled(const std::string& message) override;
    /** The next report of this message is already said. */
    void AlreadySaid(const std::string& message) { said_ = message; }

  private:
    UnhandledErrors& inner_;
    std::optional<std::string> said_;
};

/** A check that did not get through, for the "Atividade" window. */
struct FailedCheck {
    TDateTime time;
    CheckResult result;
    /** What went to the error log, one message per failed step. */
    std::vector<std::string> messages;
};

/** Ties the main window to the monitoring cycle: the timer's tick and "Consultar agora" run the
 *  cycle's tick, which takes the window's monitor lock (found held elsewhere, the window says so
 *  and ends the program); the state (tray icon, tooltip, status line) while a check runs and
 *  after it; one alert when the database goes down and a notice when it is back; the
 *  "Atividade" window. */
class WindowCycleLink final : private LockObserver, private CheckObserver {
  public:
    /** Needs the main data module made. `errors` is the one the cycle reports with, when it is
     *  a TickFailureErrors. */
    WindowCycleLink(TFPrincipal& window, MonitorCycle& cycle, TDM1& dm, const Clock& clock,
                    Notices& notices, TickFailureErrors* errors = nullptr);
    ~WindowCycleLink() override;
    WindowCycleLink(const WindowCycleLink&) = delete;
    WindowCycleLink& operator=(const WindowCycleLink&) = delete;

    /** Says at the start, in the status line and an alert, what every check would fail on: a
     *  config_scanntech without its row (the service says it on standard error). Nothing when
     *  the row is there or the window did not connect. */
    void SayIfTheServiceIsNotSetUp(Notices& notices);
    /** At the start: the status line and the state from the store's exchange log, so that a
     *  restart does not forget how the checks went. Nothing when the log is empty. */
    void ShowWhatTheStoreRemembers();

    /** The activity window, made at its first showing. */
    ActivityWindow* Activity() noexcept { return activity_.get(); }
    /** The checks of this run that did not get through, oldest first. */
    const std::vector<FailedCheck>& FailedChecks() const noexcept { return failedChecks_; }

  private:
    void ShowActivity();
    void Tick();
    void Outcome(const CheckOutcome& outcome);
    void ShowState();
    void HeldElsewhere(const std::string& text) override { window_.EndWithoutTheLock(text); }

    void CheckStarting() override;
    void CheckFinished() override;
    void StepFailed(const std::string& routine, const std::string& message) override;
    void TickFailed(const std::string& message) override;
    void RequestDone(int status) override { outcome_.RequestDone(status); }
    void RequestFailed(const http::RequestFailure& failure) override {
        outcome_.RequestFailed(failure);
    }
    void SaleSkipped(std::int32_t codvenda) override { outcome_.SaleSkipped(codvenda); }
    void PendingListed(const std::vector<std::int32_t>& sales) override {
        outcome_.PendingListed(sales);
    }

    TFPrincipal& window_;
    TDM1& dm_;
    const Clock& clock_;
    MonitorCycle& cycle_;
    Notices& notices_;
    TickFailureErrors* errors_;
    CheckOutcomeRecorder outcome_;
    MonitorFacts facts_;
    bool databaseDown_ = false;
    bool tickFailed_ = false;
    /** The last outcome before the database went down, shown again when it is back. */
    std::optional<CheckOutcome> beforeDown_;
    std::vector<std::string> stepFailures_;
    std::vector<FailedCheck> failedChecks_;
    std::unique_ptr<ActivityWindow> activity_;
    QMetaObject::Connection tick_;
};

}  // namespace monitor
