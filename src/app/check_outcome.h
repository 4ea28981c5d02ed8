// How the last check went, for the status line, the tray tooltip and the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/monitor_cycle.h"
#include "common/clock.h"
#include "common/messages_pt.h"
#include "http/rest_client.h"
#include "store/dm1.h"
#include "store/exchange_queries.h"
#include "upload/pending_pass.h"

namespace monitor {

/** How the last check went, judged from what it did. */
enum class CheckResult {
    Done,                // Scanntech answered; what was sent is counted
    NoAnswer,            // no request of the check got an answer
    CredentialsRefused,  // a request was answered 401 or 403
    ServiceError,        // a step failed on an answer of status 500 or more
    DatabaseDown,        // the store's database could not be read
};

/** The requests a check sent, counted as they were answered. A request that gets no answer or
 *  an answer of 500 or more fails its step before its exchange is logged (the promotions', the
 *  resend lists'), so the exchange log alone would miss them. */
struct RequestCounts {
    std::int64_t total = 0;
    std::int64_t noAnswer = 0;            // status 0
    std::int64_t credentialsRefused = 0;  // 401 or 403
    std::int64_t failed = 0;              // 400 or more

    void Count(int status) noexcept;
};

struct CheckOutcome {
    TDateTime time;  // when the check ended
    CheckResult result = CheckResult::Done;
    RequestCounts requests;
    /** What the exchange log says of the sales: sent and not accepted. */
    ExchangesAfter exchanges;
    /** Steps of the check that failed (and went to the error log). */
    std::int64_t failedSteps = 0;
    /** Sales still waiting; unknown when the database is down. */
    std::optional<std::int64_t> pending;
    /** Sales the check skipped because they fail on their own, and the oldest of them. */
    upload::FailingSales failing;
    /** Why the check's last request without an answer (or with a redirect not followed) got
     *  none. */
    std::optional<http::FailureKind> failure = std::nullopt;
};

/** Judges a check from the requests it sent, the exchanges it logged, the failures of its
 *  steps and what is left pending. */
CheckOutcome ClassifyCheck(TDateTime time, const RequestCounts& requests,
                           const ExchangesAfter& exchanges,
                           const std::vector<std::string>& failures, std::int64_t pending);

/** The words a cashier reads in the window, the tray tooltip and `systemctl status`:
 *  "Última consulta às 14:33: 12 vendas enviadas. 3 vendas aguardando envio." */
std::string CheckOutcomeText(const CheckOutcome& outcome);

/** Before the first check. */
inline constexpr const char* kNoCheckYet = messages::kNoCheckYet;

/** Watches the cycle's checks and tells `onOutcome` how each went; a tick that failed before
 *  its check could start (the lock or the schedule could not be read) counts as the database
 *  down. */
class CheckOutcomeRecorder final : public CheckObserver {
  public:
    CheckOutcomeRecorder(TDM1& dm, const Clock& clock,
                         std::function<void(const CheckOutcome&)> onOutcome);

    void CheckStarting() override;
    void CheckFinished() override;
    void StepFailed(const std::string& routine, const std::string& message) override;
    void TickFailed(const std::string& message) override;
    void RequestDone(int status) override { requests_.Count(status); }
    void SaleSkipped(std::int32_t codvenda) override;
    void PendingListed(const std::vector<std::int32_t>& sales) override { listed_ = sales; }
    void RequestFailed(const http::RequestFailure& failure) override { failure_ = failure.kind; }

    const std::optional<CheckOutcome>& Last() const noexcept { return last_; }
    /** What the last check left pending, when it could be read. */
    const std::optional<upload::PendingCounts>& LastPending() const noexcept {
        return lastPending_;
    }

  private:
    void Tell(CheckOutcome outcome);

    TDM1& dm_;
    ExchangeQueries exchanges_;
    const Clock& clock_;
    std::function<void(const CheckOutcome&)> onOutcome_;
    std::optional<std::int64_t> firstId_;
    std::vector<std::string> failures_;
    std::vector<upload::SkippedSale> skipped_;
    /** The sales the check's pass listed: what is left pending is among them. */
    std::optional<std::vector<std::int32_t>> listed_;
    RequestCounts requests_;
    std::optional<http::FailureKind> failure_;
    std::optional<CheckOutcome> last_;
    std::optional<upload::PendingCounts> lastPending_;
};

}  // namespace monitor
