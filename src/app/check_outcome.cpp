/*
 * Gathers what a check did, judges it, and writes the status-line text for it.
 * CheckOutcomeRecorder gets the cycle's observer callbacks. CheckStarting clears the state of the
 * previous check and notes the last exchange-log id. The request, step, skip, listing and failure
 * callbacks then add to that state while the check runs. CheckFinished reads the log after the
 * noted id and the pending sales, classifies them with ClassifyCheck, and passes the outcome to
 * the callback. CheckOutcomeText renders an outcome as the time, what the check did, and the
 * pending and failing sales.
 */
#include "app/check_outcome.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/messages_pt.h"
#include "upload/pending_pass.h"

namespace monitor {
namespace {

/** "05/12/2026". */
std::string Day(TDateTime t) {
    // Day and month are padded to two digits and the year to four; the 16-byte buffer holds the 10
    // characters plus the terminator.
    const DateTimeParts p = DecodeDateTime(t);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", p.day, p.month, p.year);
    return text;
}

// RedirectRefused and Other yield an empty view, which makes WhatItDid fall back to its generic
// message.
std::string_view NoAnswerWords(http::FailureKind kind) {
    using http::FailureKind;
    switch (kind) {
        case FailureKind::Refused:
            return messages::kNoAnswerRefused;
        case FailureKind::Reset:
            return messages::kNoAnswerReset;
        case FailureKind::TimedOut:
            return messages::kNoAnswerTimedOut;
        case FailureKind::Tls:
            return messages::kNoAnswerTls;
        case FailureKind::NameNotFound:
            return messages::kNoAnswerNameNotFound;
        case FailureKind::TooManyRedirects:
            return messages::kNoAnswerTooManyRedirects;
        case FailureKind::Proxy:
            return messages::kNoAnswerProxy;
        case FailureKind::RedirectRefused:
        case FailureKind::Other:
            break;
    }
    return {};
}

std::string WhatItDid(const CheckOutcome& o) {
    // A check with no answer and a known transport failure gets the specific reason in
    // parentheses. An empty reason falls through to the generic silent-service message below.
    if (o.result == CheckResult::NoAnswer && o.failure) {
        const std::string_view words = NoAnswerWords(*o.failure);
        if (!words.empty()) return "Scanntech não respondeu (" + std::string(words) + ").";
    }
    // The comparison is true only when failure is set and equals RedirectRefused. A Done check in
    // that state reports the refused redirect instead of its sale counts.
    if (o.result == CheckResult::Done && o.failure == http::FailureKind::RedirectRefused) {
        return std::string(messages::kRedirectRefused);
    }
    switch (o.result) {
        case CheckResult::DatabaseDown:
            return messages::kDatabaseDown;
        case CheckResult::CredentialsRefused:
            return messages::kCredentialsRefusedShort;
        case CheckResult::NoAnswer:
            return messages::kServiceSilent;
        case CheckResult::ServiceError:
            return messages::kServiceError;
        case CheckResult::Done:
            break;
    }
    // Only a Done result reaches here. Example: 12 sent and 2 refused gives the sent text, then
    // the not-accepted text, then "."; the step-failure note is added only when a step failed.
    const ExchangesAfter& e = o.exchanges;
    std::string text = messages::SalesSent(e.salesSent);
    if (e.salesRefused > 0) text += messages::SalesNotAccepted(e.salesRefused);
    text += ".";
    if (o.failedSteps > 0) text += messages::kStepFailed;
    return text;
}

}  // namespace

void RequestCounts::Count(int status) noexcept {
    ++total;
    // One status can raise several tallies. Status 401 raises credentialsRefused and failed, 503
    // raises only failed, and 0 raises only noAnswer.
    if (status == 0) ++noAnswer;
    if (status == 401 || status == 403) ++credentialsRefused;
    if (status >= 400) ++failed;
}

CheckOutcome ClassifyCheck(TDateTime time, const RequestCounts& requests,
                           const ExchangesAfter& exchanges,
                           const std::vector<std::string>& failures, std::int64_t pending) {
    CheckOutcome o{time,
                   CheckResult::Done,
                   requests,
                   exchanges,
                   static_cast<std::int64_t>(failures.size()),
                   pending,
                   {}};
    // An answer of 500 or more fails the step that asked; its message is the status line.
    const bool serverError =
        std::any_of(failures.begin(), failures.end(),
                    [](const std::string& f) { return f.starts_with("HTTP/"); });
    // Precedence runs credentials refused, then server error, then all requests unanswered,
    // otherwise Done. The total > 0 guard keeps a check that sent nothing from matching 0 == 0 as
    // NoAnswer. Example: 3 sent and 3 unanswered gives NoAnswer; 3 sent and 2 unanswered stays
    // Done.
    if (requests.credentialsRefused > 0) {
        o.result = CheckResult::CredentialsRefused;
    } else if (serverError) {
        o.result = CheckResult::ServiceError;
    } else if (requests.total > 0 && requests.noAnswer == requests.total) {
        o.result = CheckResult::NoAnswer;
    }
    return o;
}

std::string CheckOutcomeText(const CheckOutcome& outcome) {
    const DateTimeParts p = DecodeDateTime(outcome.time);
    std::string text = messages::LastCheckAt(p.hour, p.minute) + WhatItDid(outcome);
    // Pending is empty on a DatabaseDown outcome from the recorder, so no pending text is added
    // then.
    if (outcome.pending) text += " " + messages::PendingSales(*outcome.pending);
    if (outcome.failing.sales > 0) {
        text += " " + messages::SalesFailing(
                          outcome.failing.sales,
                          outcome.failing.oldest ? Day(*outcome.failing.oldest) : std::string());
    }
    return text;
}

CheckOutcomeRecorder::CheckOutcomeRecorder(TDM1& dm, const Clock& clock,
                                           std::function<void(const CheckOutcome&)> onOutcome)
    : dm_(dm), exchanges_(dm.ZConnection1), clock_(clock), onOutcome_(std::move(onOutcome)) {}

// Resets all per-check state. If the last id cannot be read, firstId_ stays empty, and
// CheckFinished then reports the database as down.
void CheckOutcomeRecorder::CheckStarting() {
    failures_.clear();
    skipped_.clear();
    listed_.reset();
    requests_ = {};
    failure_.reset();
    try {
        firstId_ = exchanges_.LastId();
    } catch (const std::exception&) {
        firstId_.reset();
    }
}

void CheckOutcomeRecorder::CheckFinished() {
    lastPending_.reset();
    // The outcome starts as DatabaseDown with pending unknown. It is replaced only once the log
    // and the pending sales have both been read.
    CheckOutcome outcome{clock_.Now(),
                         CheckResult::DatabaseDown,
                         requests_,
                         {},
                         static_cast<std::int64_t>(failures_.size()),
                         std::nullopt,
                         {}};
    try {
        if (firstId_) {
            // The sales the pass listed are the ones still pending unless sent; reading them by
            // key spares a second pass over venda. A pass that did not list (it failed, or did
            // not run) leaves the whole selection to read.
            const upload::PendingCounts pending =
                listed_ ? upload::CountPending(dm_, *listed_) : upload::CountPending(dm_);
            outcome = ClassifyCheck(outcome.time, requests_, exchanges_.After(*firstId_), failures_,
                                    pending.sales);
            // lastPending_ is set before CountFailing. If CountFailing throws, the classified
            // outcome and lastPending_ stand, with the default failing sales.
            lastPending_ = pending;
            outcome.failing = upload::CountFailing(dm_, skipped_);
        }
    } catch (const std::exception&) {
        // The log or the pending sales could not be read: the database is what failed.
    }
    // Copied after the try block, so the transport failure reaches both the classified outcome and
    // the DatabaseDown one.
    outcome.failure = failure_;
    Tell(outcome);
}

void CheckOutcomeRecorder::StepFailed(const std::string&, const std::string& message) {
    failures_.push_back(message);
}

void CheckOutcomeRecorder::SaleSkipped(std::int32_t codvenda) {
    // Each skipped sale is stamped with the current clock time; CountFailing later gets these
    // pairs.
    skipped_.push_back({codvenda, clock_.Now()});
}

void CheckOutcomeRecorder::TickFailed(const std::string&) {
    lastPending_.reset();
    // A tick that failed reports DatabaseDown with zero counts, no failed steps and pending
    // unknown.
    Tell({clock_.Now(), CheckResult::DatabaseDown, {}, {}, 0, std::nullopt, {}});
}

void CheckOutcomeRecorder::Tell(CheckOutcome outcome) {
    // last_ is stored before the callback runs, so Last() called from inside onOutcome_ already
    // returns this outcome.
    last_ = outcome;
    if (onOutcome_) onOutcome_(*last_);
}

}  // namespace monitor
