/*
 * Runs each monitoring tick: takes the one-monitor lock when one is set, reads whether the stored
 * next-check time is due, then imports promotions, processes resends and uploads pending sales and
 * closing movements. Calls into observers, the heartbeat and the lock go through FailureOf, so a
 * throw there becomes a message to log or show instead of escaping the noexcept entry points.
 * pass_ points at the upload pass under way, so each request result that operations reports
 * through RequestDone reaches it. StopRequested is polled between steps; it also sends a heartbeat
 * and reports a lost lock as a stop.
 */
#include "app/monitor_cycle.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "common/messages_pt.h"
#include "common/platform.h"
#include "upload/pending_pass.h"

namespace monitor {
namespace {

constexpr const char* kUnknownError = messages::kUnknownError;
// Fields of the schedule row in QConfigScannTech: the stored next-check time and the minutes
// between checks.
constexpr const char* kNextCheck = "dataproximaconsultapromocao";
constexpr const char* kMinutes = "minutosentreconsultapromocao";

// Runs a guarded block; the message of whatever it raised, if it raised.
template <typename Block>
std::optional<std::string> FailureOf(Block&& block) noexcept {
    try {
        block();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        // A throw of any other type carries no message, so the shared unknown-error text is
        // returned.
        return std::string(kUnknownError);
    }
    return std::nullopt;
}

/** Makes `pass` the pass under way while it lives. */
class PassUnderWay {
  public:
    // Keeps the pass that was current before, so a nested pass puts the outer one back; the
    // destructor restores it even when the pass throws.
    PassUnderWay(upload::UploadPass*& current, upload::UploadPass& pass) noexcept
        : current_(current), previous_(std::exchange(current, &pass)) {}
    ~PassUnderWay() { current_ = previous_; }
    // Copying is deleted: each copy's destructor would restore the pointer again.
    PassUnderWay(const PassUnderWay&) = delete;
    PassUnderWay& operator=(const PassUnderWay&) = delete;

  private:
    upload::UploadPass*& current_;
    upload::UploadPass* previous_;
};

}  // namespace

MonitorCycle::MonitorCycle(TDM1& dm, MonitorOperations& operations, MonitorTimer& timer,
                           const Clock& clock, ErrorLog& log, Notices& notices,
                           UnhandledErrors& errors)
    : dm_(dm),
      operations_(operations),
      timer_(timer),
      clock_(clock),
      log_(log),
      notices_(notices),
      errors_(errors) {
    // Every request that operations makes comes back through RequestDone; the destructor clears
    // the listener so operations no longer calls into this cycle.
    operations_.SetRequestListener([this](int status) { RequestDone(status); });
}

MonitorCycle::~MonitorCycle() {
    operations_.SetRequestListener({});
}

void MonitorCycle::RequestDone(int status) noexcept {
    std::optional<http::RequestFailure> failure;
    (void)FailureOf([&] { failure = operations_.LastRequestFailure(); });
    // Outside a pass pass_ is null and nothing is counted.
    if (pass_ != nullptr) pass_->Heard(status, failure ? failure->reason : std::string_view());
    if (observer_ != nullptr) (void)FailureOf([&] { observer_->RequestDone(status); });
    if (observer_ != nullptr && failure) {
        (void)FailureOf([&] { observer_->RequestFailed(*failure); });
    }
    // A heartbeat per request keeps the watchdog fed through long uploads.
    Heartbeat();
}

void MonitorCycle::Heartbeat() noexcept {
    if (heartbeat_) (void)FailureOf(heartbeat_);
}

bool MonitorCycle::StopRequested() {
    // Each poll also sends a heartbeat; a platform stop request and a lost lock both end the work.
    Heartbeat();
    return (stop_ && stop_()) || LockGone();
}

bool MonitorCycle::TakeLock() {
    if (lock_->Hold()) {
        // The exchange clears the flag, so HeldAgain is said only on the first success after
        // HeldElsewhere was told.
        if (std::exchange(toldHeldElsewhere_, false) && lockObserver_ != nullptr) {
            (void)FailureOf([&] { lockObserver_->HeldAgain(); });
        }
        return true;
    }
    TellHeldElsewhere();
    return false;
}

void MonitorCycle::TellHeldElsewhere() noexcept {
    // Told once per loss: the flag stays set until TakeLock holds the lock again.
    if (toldHeldElsewhere_) return;
    toldHeldElsewhere_ = true;
    if (lockObserver_ == nullptr) return;
    if (auto failure = FailureOf([&] { lockObserver_->HeldElsewhere(lock_->HeldElsewhereText()); }))
        ShowUnhandled(*failure);
}

bool MonitorCycle::LockGone() noexcept {
    // With no lock set, or outside a check, the lock never stops anything.
    if (lock_ == nullptr || !checking_) return false;
    // Once lost or failed, the check stays stopped; RunTick clears both when a check starts.
    if (heldElsewhere_ || lockFailure_) return true;
    // Only asked when a session was renewed, so the uploads keep their round trips.
    if (!lock_->SessionsRenewed()) return false;
    // Hold is asked again; a throw is kept in lockFailure_ and logged when the check ends.
    lockFailure_ = FailureOf([&] { heldElsewhere_ = !lock_->Hold(); });
    return heldElsewhere_ || lockFailure_;
}

void MonitorCycle::tmImportaPromocaoTimer() noexcept {
    // A call while a tick runs only marks it deferred; the running loop then runs one more tick,
    // so several such calls collapse into one.
    if (running_) {
        deferred_ = true;
        return;
    }
    running_ = true;
    do {
        deferred_ = false;
        const std::optional<std::string> failure = FailureOf([&] { RunTick(); });
        // The timer stays as it was: a failed schedule read is tried again at the next tick.
        if (failure) {
            // The observer hears of the failure and the handler shows it; nothing is written to
            // the error log here.
            if (observer_ != nullptr) (void)FailureOf([&] { observer_->TickFailed(*failure); });
            ShowUnhandled(*failure);
        }
    } while (deferred_ && !StopRequested());
    deferred_ = false;
    running_ = false;
}

void MonitorCycle::CheckNow() noexcept {
    // forced_ makes the next RunTick check even when the stored time is not yet due; during a
    // running tick it is used by the deferred one.
    forced_ = true;
    tmImportaPromocaoTimer();
}

bool MonitorCycle::CheckDue() {
    db::Query& config = dm_.QConfigScannTech;
    // Refreshed at each tick, so a next-check time changed in the store is seen.
    config.Refresh();
    const db::Value& next = config.Field(kNextCheck);
    // A null or empty stored time means due at once.
    if (next.IsNull() || next.AsString().empty()) return true;
    // Whole milliseconds, so that a stored time equal to the clock counts as due.
    return ToMilliseconds(clock_.Now()) >= ToMilliseconds(next.AsDateTime());
}

void MonitorCycle::RunTick() {
    const bool forced = std::exchange(forced_, false);
    // Without the lock nothing is done, not even reading the schedule.
    if (lock_ != nullptr && !TakeLock()) return;
    // Computed even for a forced check, so the schedule row is refreshed before ConsultaPromocoes
    // reads it.
    const bool due = CheckDue();
    if (!forced && !due) return;
    // The timer stays off during the check so no tick fires in it; ConsultaPromocoes turns it back
    // on.
    timer_.SetEnabled(false);
    if (observer_ != nullptr) (void)FailureOf([&] { observer_->CheckStarting(); });
    // checking_ lets LockGone look at the lock; the loss state of the previous check is cleared.
    checking_ = true;
    heldElsewhere_ = false;
    lockFailure_.reset();
    ConsultaPromocoes();
    // Pending uploads are skipped when a stop or a lost lock came during the promotions step.
    if (!StopRequested()) EnviaPendentes();
    checking_ = false;
    // What the check freed (a large promotions page, say) goes back to the system.
    platform::ReturnFreeMemory();
    // A failed lock query is logged once here, without an alert.
    if (lockFailure_) {
        const std::string message =
            messages::WithRawDetail(messages::kLockLostDuringCheck, *lockFailure_);
        LogWithoutAlert("MonitorLock", message);
    }
    if (observer_ != nullptr) (void)FailureOf([&] { observer_->CheckFinished(); });
    // Another monitor works on the store now: said once this check has ended.
    if (heldElsewhere_) TellHeldElsewhere();
}

void MonitorCycle::ConsultaPromocoes() noexcept {
    db::Query& config = dm_.QConfigScannTech;
    // Kept outside the block so an out-of-range interval is still reported when saving the
    // next-check time fails.
    std::optional<CheckInterval> interval;
    const std::optional<std::string> failure = FailureOf([&] {
        operations_.ImportaPromocoes();
        // A stop returns before the next-check time is saved, so the stored time stays as it was.
        if (StopRequested()) return;
        upload::UploadPass resend(
            [this] { return StopRequested(); },
            [this](const upload::SkippedWork& skipped) { Skipped("ProcessaReenvios", skipped); });
        {
            // While the resends run, request results reach this pass through RequestDone.
            const PassUnderWay underWay(pass_, resend);
            operations_.ProcessaReenvios(resend);
        }
        if (StopRequested()) return;
        interval = CheckIntervalOf(config.Field(kMinutes));
        config.Edit();
        const TDateTime now = clock_.Now();
        // Next check is now plus minutes times 60 seconds: 30 minutes at 10:00:00 stores 10:30:00.
        config.SetField(kNextCheck, db::Value::Timestamp(AddSeconds(now, interval->minutes * 60)));
        config.Apply();
    });
    if (interval) TellIntervalOutOfRange(*interval);
    std::optional<std::string> logError;
    if (failure) {
        // Cancel drops an edit left open by the failure, so the row is not left in edit state.
        config.Cancel();
        logError = LogFailure("ConsultaPromocoes", *failure, false);
    }
    // Whatever went wrong above, monitoring must go on.
    timer_.SetEnabled(true);
    if (logError) ReportLogFailure(*logError, *failure, false);
}

void MonitorCycle::TellIntervalOutOfRange(const CheckInterval& interval) noexcept {
    // An empty reason means the stored value was used as it stood; forgetting it lets a later bad
    // value be told again.
    if (interval.reason.empty()) {
        toldInterval_.reset();
        return;
    }
    // Once per stored value, not at every check it shortens or cuts.
    if (std::exchange(toldInterval_, interval.stored) == interval.stored) return;
    // The exchange keeps this value, so the same stored value stays quiet at later checks while a
    // different one is told again.
    LogWithoutAlert("ConsultaPromocoes", interval.reason);
}

void MonitorCycle::EnviaPendentes() noexcept {
    PendingSalesBlock();
    // Movements wait for the next check when a stop came during the sales.
    if (!StopRequested()) PendingMovementsBlock();
}

void MonitorCycle::PendingSalesBlock() {
    upload::UploadPass pass(
        [this] { return StopRequested(); },
        [this](const upload::SkippedWork& skipped) { Skipped("EnviaVendasNaoEnviado", skipped); });
    const PassUnderWay underWay(pass_, pass);
    // Sales not sent after the pass went silent; used only for the silence line.
    std::size_t left = 0;
    std::optional<std::vector<std::int32_t>> listed;
    // A sale that fails on its own is skipped and named; what ends the pass (the database gone,
    // credentials refused) is the block's failure, with the alert.
    LogAndAlert("EnviaVendasNaoEnviado", FailureOf([&] {
                    std::vector<std::int32_t> sales;
                    left = upload::SendEachPendingSale(
                        dm_.QVendasReenviar, pass,
                        [&](std::int32_t codvenda) { operations_.SendPendingSale(codvenda); },
                        &sales);
                    listed = std::move(sales);
                }));
    // listed is set only when the walk returned, so after a failed block the observer hears no
    // list.
    if (observer_ != nullptr && listed) {
        (void)FailureOf([&] { observer_->PendingListed(*listed); });
    }
    // A silenced pass gets one line with the count left and the pass's last failure.
    if (pass.Silenced() && left > 0) {
        LogWithoutAlert(
            "EnviaVendasNaoEnviado",
            upload::UploadPass::SilenceText(messages::kPendingSalesPass, left,
                                            messages::kPendingSalesLeft, pass.LastFailure()));
    }
}

void MonitorCycle::PendingMovementsBlock() {
    upload::UploadPass pass([this] { return StopRequested(); });
    const PassUnderWay underWay(pass_, pass);
    std::size_t left = 0;
    LogAndAlert("EnviaMovimentoNaoEnviado", FailureOf([&] {
                    db::Query& movements = dm_.QMovimentoReenviar;
                    // Closing and opening again re-runs the query, so movements written since the
                    // last check are listed.
                    movements.Close();
                    movements.Open();
                    for (; !movements.Eof(); movements.Next()) {
                        // Once the pass ends, the rest are only counted; returning ends the block
                        // without a failure.
                        if (pass.Ends()) {
                            for (; !movements.Eof(); movements.Next()) ++left;
                            return;
                        }
                        operations_.ProcessaMovimento(static_cast<std::int32_t>(
                            movements.Field("codmovimentoacumulado").AsInteger()));
                    }
                }));
    if (pass.Silenced() && left > 0) {
        LogWithoutAlert(
            "EnviaMovimentoNaoEnviado",
            upload::UploadPass::SilenceText(messages::kClosingsPass, left, messages::kClosingsLeft,
                                            pass.LastFailure()));
    }
}

void MonitorCycle::Skipped(const std::string& routine,
                           const upload::SkippedWork& skipped) noexcept {
    // Only skipped work that names a sale reaches the observer; stepFailed is false so the skip is
    // not reported as a failed step.
    if (observer_ != nullptr && skipped.codvenda) {
        (void)FailureOf([&] { observer_->SaleSkipped(*skipped.codvenda); });
    }
    // Without an alert: a bad sale would otherwise stop the window at every check.
    if (auto logError = LogFailure(routine, skipped.message, false, false)) {
        ReportLogFailure(*logError, skipped.message, false);
    }
}

void MonitorCycle::LogWithoutAlert(const std::string& routine,
                                   const std::string& message) noexcept {
    // Logged without an alert; a failed write is shown together with the message.
    if (auto logError = LogFailure(routine, message, false)) {
        ReportLogFailure(*logError, message, false);
    }
}

void MonitorCycle::LogAndAlert(const std::string& routine,
                               const std::optional<std::string>& failure) noexcept {
    // No failure means nothing is logged.
    if (!failure) return;
    if (auto logError = LogFailure(routine, *failure, true)) {
        ReportLogFailure(*logError, *failure, true);
    }
}

std::optional<std::string> MonitorCycle::LogFailure(const std::string& routine,
                                                    const std::string& message, bool show,
                                                    bool stepFailed) noexcept {
    // The observer hears first, so it learns of the failure even when the log cannot be written.
    if (observer_ != nullptr && stepFailed) {
        (void)FailureOf([&] { observer_->StepFailed(routine, message); });
    }
    try {
        log_.GravaLogErro("", "", routine, message, show);
    } catch (const LogWriteError& e) {
        return std::string(e.what());
    } catch (const std::exception& e) {
        // The entry was written; showing it failed.
        ShowUnhandled(e.what());
    } catch (...) {
        ShowUnhandled(kUnknownError);
    }
    return std::nullopt;
}

void MonitorCycle::ShowUnhandled(const std::string& message) noexcept {
    try {
        // A handler that throws is swallowed, keeping this noexcept.
        errors_.ShowUnhandled(message);
    } catch (...) {
        // The default handler itself failed; there is nowhere left to report to.
    }
}

void MonitorCycle::ReportLogFailure(const std::string& logError, const std::string& message,
                                    bool show) noexcept {
    // The failure the entry was about would otherwise leave no trace at all.
    ShowUnhandled(logError + "\n" + message);
    // Only failures that asked to be shown get the alert, after the handler has the text.
    if (!show) return;
    try {
        notices_.ExibeAlerta(message, TTipoAlerta::TAPressioneESC);
    } catch (...) {
        // Nothing is left to report with; the next check tries again.
    }
}

}  // namespace monitor
