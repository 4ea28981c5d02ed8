/*
 * Connects the main window and the monitoring cycle. The window's timer tick and its CheckNow and
 * ShowActivity hooks call into the cycle and this link, and the cycle reports each check's
 * progress back as observer calls. Those reports go to a CheckOutcomeRecorder, whose outcome
 * callback updates the shared MonitorFacts and the window's state and status line. databaseDown_
 * and tickFailed_ track an outage across ticks: one alert when it starts, and the earlier outcome
 * restored when a tick gets through again. The destructor removes every hook set up here.
 */
#include "gui/cycle_link.h"

#include <exception>

#include "app/activity_words.h"
#include "common/messages_pt.h"
#include "store/exchange_queries.h"
#include "store/service_row.h"
#include "upload/pending_pass.h"

namespace monitor {

void TickFailureErrors::ShowUnhandled(const std::string& message) {
    // Exactly one report equal to the marked message is swallowed, after which the mark is
    // forgotten; other messages, or a second identical report, reach the inner handler.
    if (said_ && *said_ == message) {
        said_.reset();
        return;
    }
    inner_.ShowUnhandled(message);
}

WindowCycleLink::WindowCycleLink(TFPrincipal& window, MonitorCycle& cycle, TDM1& dm,
                                 const Clock& clock, Notices& notices, TickFailureErrors* errors)
    : window_(window),
      dm_(dm),
      clock_(clock),
      cycle_(cycle),
      notices_(notices),
      errors_(errors),
      outcome_(dm, clock, [this](const CheckOutcome& o) { Outcome(o); }) {
    cycle.SetObserver(this);
    // This link is the lock's observer, so a lock held elsewhere ends the program through
    // HeldElsewhere.
    cycle.SetMonitorLock(&window.Lock(), this);
    tick_ = window.OnTick([this] { Tick(); });
    window.CheckNow = [this] {
        // This clears the flag exactly as Tick does, so a manual check also counts as the tick
        // that got through.
        tickFailed_ = false;
        cycle_.CheckNow();
    };
    window.ShowActivity = [this] { ShowActivity(); };
}

// This undoes the constructor's hooks, so neither the window nor the cycle calls into a destroyed
// link.
WindowCycleLink::~WindowCycleLink() {
    QObject::disconnect(tick_);
    window_.CheckNow = nullptr;
    window_.ShowActivity = nullptr;
    cycle_.SetMonitorLock(nullptr, nullptr);
    cycle_.SetObserver(nullptr);
}

void WindowCycleLink::Tick() {
    // The flag is cleared before the tick, because TickFailed sets it during the tick; reading it
    // afterwards tells whether this tick failed.
    tickFailed_ = false;
    cycle_.tmImportaPromocaoTimer();
    // A tick that reached the database again, due or not, ends its absence.
    if (databaseDown_ && !tickFailed_) {
        databaseDown_ = false;
        // This restores the outcome saved when the database went down and clears the failure
        // count.
        facts_.last = beforeDown_;
        facts_.failedInARow = 0;
        window_.ShowCheckStatus(std::string(messages::kDatabaseBack));
        ShowState();
        window_.ShowTrayNotice(std::string(messages::kDatabaseBackTitle),
                               std::string(messages::kDatabaseBack));
    }
}

void WindowCycleLink::CheckStarting() {
    // Step messages are gathered per check and stored with its outcome when the check does not get
    // through.
    stepFailures_.clear();
    facts_.checking = true;
    ShowState();
    outcome_.CheckStarting();
}

void WindowCycleLink::CheckFinished() {
    facts_.checking = false;
    outcome_.CheckFinished();
}

void WindowCycleLink::StepFailed(const std::string& routine, const std::string& message) {
    stepFailures_.push_back(message);
    outcome_.StepFailed(routine, message);
}

void WindowCycleLink::TickFailed(const std::string& message) {
    tickFailed_ = true;
    facts_.checking = false;
    // A failed tick replaces any step messages with its own single message.
    stepFailures_ = {message};
    // The state says it; the default handler's box would say it again every minute.
    if (errors_ != nullptr) errors_->AlreadySaid(message);
    outcome_.TickFailed(message);
}

void WindowCycleLink::Outcome(const CheckOutcome& outcome) {
    const bool down = outcome.result == CheckResult::DatabaseDown;
    // beforeDown_ is saved only on the change to down, so later down outcomes do not overwrite it.
    if (down && !databaseDown_) beforeDown_ = facts_.last;
    facts_.last = outcome;
    // For example, three non-Done outcomes in a row give 3, and the next Done gives 0.
    facts_.failedInARow = outcome.result == CheckResult::Done ? 0 : facts_.failedInARow + 1;
    // Counted by the recorder with the outcome; without it, judged without it.
    facts_.oldestPending.reset();
    if (!down && outcome_.LastPending()) facts_.oldestPending = outcome_.LastPending()->oldest;
    if (outcome.result != CheckResult::Done) {
        // The list only grows for the life of the run, oldest first.
        failedChecks_.push_back({outcome.time, outcome.result, stepFailures_});
    }
    window_.ShowCheckStatus(CheckOutcomeText(outcome));
    ShowState();
    // The alert comes only on the change to down; a repeated down outcome says nothing more.
    if (down && !databaseDown_) {
        databaseDown_ = true;
        notices_.ExibeAlerta(std::string(messages::kDatabaseWentDown), TTipoAlerta::TAPressioneESC);
    } else if (!down) {
        databaseDown_ = false;
    }
}

void WindowCycleLink::ShowState() {
    // The time is refreshed before each state is computed.
    facts_.now = clock_.Now();
    window_.ShowState(StatusOf(facts_));
}

void WindowCycleLink::SayIfTheServiceIsNotSetUp(Notices& notices) {
    // When the query is not open, the window did not connect, so nothing is said.
    if (!dm_.QConfigScannTech.Active() || !dm_.QConfigScannTech.IsEmpty()) return;
    window_.ShowCheckStatus(kNoServiceRowText);
    window_.ShowState({MonitorState::Failing, std::string(messages::kStateNoServiceRow)});
    notices.ExibeAlerta(kNoServiceRowText, TTipoAlerta::TAPressioneESC);
}

void WindowCycleLink::ShowWhatTheStoreRemembers() {
    // This never overwrites a known outcome or one being checked.
    if (facts_.last || facts_.checking) return;
    try {
        ExchangeQueries exchanges(dm_.ZConnection1);
        const std::optional<ExchangeRow> newest = exchanges.Newest();
        if (!newest) return;
        const upload::PendingCounts pending = upload::CountPending(dm_);
        const CheckOutcome remembered = OutcomeFromHistory(*newest, pending.sales);
        facts_.last = remembered;
        // Only one outcome is known here, so a remembered failure counts as one in a row.
        facts_.failedInARow = remembered.result == CheckResult::Done ? 0 : 1;
        facts_.oldestPending = pending.oldest;
        window_.ShowCheckStatus(HistoryText(remembered));
        ShowState();
    } catch (const std::exception&) {
        // Not connected: the first check will say how things are.
    }
}

void WindowCycleLink::ShowActivity() {
    // The window is made once and kept for the rest of the run.
    if (!activity_) activity_ = std::make_unique<ActivityWindow>(dm_, clock_);
    std::vector<FailedCheckRow> rows;
    for (const FailedCheck& f : failedChecks_) {
        std::string detail;
        // The messages are joined by newlines, so {"a","b"} gives "a\nb".
        for (const std::string& m : f.messages) detail += (detail.empty() ? "" : "\n") + m;
        rows.push_back({f.time, FailedCheckWords(f.result), detail});
    }
    activity_->SetFailedChecks(std::move(rows));
    // show() on a visible window sends no show event, so the refresh is explicit; a hidden window
    // refreshes through showEvent.
    if (activity_->isVisible()) activity_->Refresh();
    activity_->show();
    activity_->raise();
    activity_->activateWindow();
}

}  // namespace monitor
