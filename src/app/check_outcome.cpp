#include "app/check_outcome.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/messages_pt.h"
#include "upload/pending_pass.h"

namespace monitor {
namespace {

/** "1 venda enviada", "12 vendas enviadas". */
std::string Count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Pending(std::int64_t n) {
    if (n == 0) return "Nenhuma venda aguardando envio.";
    return Count(n, "venda aguardando envio.", "vendas aguardando envio.");
}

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
    if (o.result == CheckResult::NoAnswer && o.failure) {
        const std::string_view words = NoAnswerWords(*o.failure);
        if (!words.empty()) return "Scanntech não respondeu (" + std::string(words) + ").";
    }
    if (o.result == CheckResult::Done && o.failure == http::FailureKind::RedirectRefused) {
        return std::string(messages::kRedirectRefused);
    }
    switch (o.result) {
        case CheckResult::DatabaseDown:
            return "Banco de dados indisponível.";
        case CheckResult::CredentialsRefused:
            return "Usuário ou senha recusados pela Scanntech.";
        case CheckResult::NoAnswer:
            return "Scanntech não respondeu.";
        case CheckResult::ServiceError:
            return "Scanntech respondeu com erro.";
        case CheckResult::Done:
            break;
    }
    const ExchangesAfter& e = o.exchanges;
    std::string text = e.salesSent == 0 ? std::string("Nenhuma venda enviada")
                                        : Count(e.salesSent, "venda enviada", "vendas enviadas");
    if (e.salesRefused > 0) text += ", " + Count(e.salesRefused, "não aceita", "não aceitas");
    text += ".";
    if (o.failedSteps > 0) text += " Houve um erro; veja o log de erros.";
    return text;
}

}  // namespace

void RequestCounts::Count(int status) noexcept {
    ++total;
    if (status == 0) ++noAnswer;
    if (status == 401 || status == 403) ++credentialsRefused;
    if (status >= 400) ++failed;
}

CheckOutcome ClassifyCheck(TDateTime time, const RequestCounts& requests,
                           const ExchangesAfter& exchanges,
                           const std::vector<std::string>& failures, std::int64_t pending) {
    CheckOutcome o{
        time,   CheckResult::Done, requests, exchanges, static_cast<std::int64_t>(failures.size()),
        pending};
    // An answer of 500 or more fails the step that asked; its message is the status line.
    const bool serverError =
        std::any_of(failures.begin(), failures.end(),
                    [](const std::string& f) { return f.starts_with("HTTP/"); });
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
    char when[48];
    std::snprintf(when, sizeof when, "Última consulta às %02d:%02d: ", p.hour, p.minute);
    std::string text = when + WhatItDid(outcome);
    if (outcome.pending) text += " " + Pending(*outcome.pending);
    return text;
}

CheckOutcomeRecorder::CheckOutcomeRecorder(TDM1& dm, const Clock& clock,
                                           std::function<void(const CheckOutcome&)> onOutcome)
    : dm_(dm), exchanges_(dm.ZConnection1), clock_(clock), onOutcome_(std::move(onOutcome)) {}

void CheckOutcomeRecorder::CheckStarting() {
    failures_.clear();
    requests_ = {};
    failure_.reset();
    try {
        firstId_ = exchanges_.LastId();
    } catch (const std::exception&) {
        firstId_.reset();
    }
}

void CheckOutcomeRecorder::CheckFinished() {
    CheckOutcome outcome{clock_.Now(),
                         CheckResult::DatabaseDown,
                         requests_,
                         {},
                         static_cast<std::int64_t>(failures_.size()),
                         std::nullopt};
    try {
        if (firstId_) {
            outcome = ClassifyCheck(outcome.time, requests_, exchanges_.After(*firstId_), failures_,
                                    upload::CountPending(dm_).sales);
        }
    } catch (const std::exception&) {
        // The log or the pending sales could not be read: the database is what failed.
    }
    outcome.failure = failure_;
    Tell(outcome);
}

void CheckOutcomeRecorder::StepFailed(const std::string&, const std::string& message) {
    failures_.push_back(message);
}

void CheckOutcomeRecorder::TickFailed(const std::string&) {
    Tell({clock_.Now(), CheckResult::DatabaseDown, {}, {}, 0, std::nullopt});
}

void CheckOutcomeRecorder::Tell(CheckOutcome outcome) {
    last_ = outcome;
    if (onOutcome_) onOutcome_(*last_);
}

}  // namespace monitor
