/*
 * Turns what is known about the monitor's checks into the tray state with a one-line reason,
 * rebuilds a last-check outcome from the exchange log's newest row when the program starts, and
 * words that remembered outcome as a history line. StatusOf ranks the causes in a fixed order: a
 * check under way, then a failed result of the last check, a refused redirect, refused sales, a
 * sale waiting over a day and failed steps. Only when none of these applies does it give the
 * working line with the last check's hour and minute.
 */
#include "app/monitor_state.h"

#include <cstdio>

#include "common/messages_pt.h"

namespace monitor {
namespace {

namespace msg = messages;

std::string Text(std::string_view text) {
    return std::string(text);
}

// With checks 3 the result is "3" followed by the many text; with 1, or 0, it is the once text
// alone.
std::string InARow(int checks, std::string_view once, std::string_view many) {
    return checks >= 2 ? std::to_string(checks) + Text(many) : Text(once);
}

/** Waiting over a day: the oldest pending sale is from before yesterday. A sale becomes pending
 *  when its day is over, so yesterday's sales are simply this morning's work. */
bool WaitingOverADay(const std::optional<TDateTime>& oldest, TDateTime now) {
    if (!oldest) return false;
    // Both sides are compared as day starts. With now on the 14th, yesterday is the 13th at
    // midnight: an oldest sale from the 13th does not count, one from the 12th does.
    const TDateTime yesterday = AddSeconds(DateOf(now), -kSecondsPerDay);
    return ToMilliseconds(DateOf(*oldest)) < ToMilliseconds(yesterday);
}

std::string HourMinute(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    char text[8];
    // "%02d:%02d" needs six bytes with the terminator, so eight is enough for two-digit hours and
    // minutes.
    std::snprintf(text, sizeof text, "%02d:%02d", p.hour, p.minute);
    return text;
}

}  // namespace

MonitorStatus StatusOf(const MonitorFacts& facts) {
    if (facts.checking) return {MonitorState::Checking, Text(msg::kStateChecking)};
    if (!facts.last) return {MonitorState::Working, kNoCheckYet};
    const CheckOutcome& last = *facts.last;
    switch (last.result) {
        case CheckResult::DatabaseDown:
            return {MonitorState::Failing, Text(msg::kDatabaseDown)};
        case CheckResult::CredentialsRefused:
            return {MonitorState::Failing, Text(msg::kCredentialsRefusedShort)};
        case CheckResult::NoAnswer:
            // A single failed check only asks for attention; two or more in a row make the icon
            // show failing.
            return {facts.failedInARow >= 2 ? MonitorState::Failing : MonitorState::Attention,
                    InARow(facts.failedInARow, msg::kStateNoAnswerOnce, msg::kStateNoAnswerInARow)};
        case CheckResult::ServiceError:
            return {facts.failedInARow >= 2 ? MonitorState::Failing : MonitorState::Attention,
                    InARow(facts.failedInARow, msg::kStateServiceErrorOnce,
                           msg::kStateServiceErrorInARow)};
        case CheckResult::Done:
            break;
    }
    // A login page or a moved service ended the uploads: that, not the one sale it refused.
    if (last.failure == http::FailureKind::RedirectRefused) {
        return {MonitorState::Attention, Text(msg::kRedirectRefused)};
    }
    // One refused sale gets its own text; more than one puts the count in front of the plural
    // text.
    const std::int64_t refused = last.exchanges.salesRefused;
    if (refused == 1) return {MonitorState::Attention, Text(msg::kStateOneSaleRefused)};
    if (refused > 1) {
        return {MonitorState::Attention, std::to_string(refused) + Text(msg::kStateSalesRefused)};
    }
    if (WaitingOverADay(facts.oldestPending, facts.now)) {
        return {MonitorState::Attention, Text(msg::kStateWaitingOverADay)};
    }
    if (last.failedSteps > 0) return {MonitorState::Attention, Text(msg::kStateStepFailed)};
    return {MonitorState::Working, Text(msg::kStateWorkingAt) + HourMinute(last.time) + "."};
}

CheckOutcome OutcomeFromHistory(const ExchangeRow& newest, std::optional<std::int64_t> pending) {
    CheckOutcome o;
    o.time = newest.time;
    o.pending = pending;
    // The newest status is counted whatever it is. A status of 0 means no answer came, 401 or 403
    // means the credentials were refused, and 500 or above is a service error. Any other status
    // keeps CheckOutcome's default result.
    o.requests.Count(static_cast<int>(newest.status));
    if (newest.status == 0) {
        o.result = CheckResult::NoAnswer;
    } else if (newest.status == 401 || newest.status == 403) {
        o.result = CheckResult::CredentialsRefused;
    } else if (newest.status >= 500) {
        o.result = CheckResult::ServiceError;
    }
    return o;
}

std::string HistoryText(const CheckOutcome& remembered) {
    const DateTimeParts p = DecodeDateTime(remembered.time);
    char when[16];
    std::snprintf(when, sizeof when, "%02d/%02d às ", p.day, p.month);
    std::string text = Text(msg::kHistoryCheckAt) + when + HourMinute(remembered.time) + ": ";
    switch (remembered.result) {
        case CheckResult::NoAnswer:
            text += msg::kServiceSilent;
            break;
        case CheckResult::CredentialsRefused:
            text += msg::kCredentialsRefusedShort;
            break;
        case CheckResult::ServiceError:
            text += msg::kServiceError;
            break;
        // These two results are worded alike, as the service having answered.
        case CheckResult::Done:
        case CheckResult::DatabaseDown:
            text += msg::kHistoryAnswered;
            break;
    }
    // The pending count is added only when it is known.
    if (remembered.pending) text += " " + messages::PendingSales(*remembered.pending);
    return text;
}

}  // namespace monitor
