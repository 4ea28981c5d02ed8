// One pass of a check over pending work: when the service's silence ends it, and the sales and
// resend requests it skips because they fail on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace monitor::upload {

/** Requests in a row without any answer that end a pass. Each waits out the time-outs, so a
 *  pass through hundreds of sales would hold the check (and a shutdown) for hours. */
inline constexpr int kSilentRequestsEndingAPass = 3;

/** A sale or a resend request the pass skipped: its error-log entry, and the sale it names. */
struct SkippedWork {
    std::optional<std::int32_t> codvenda;  // none for a resend request
    std::string message;
};

/** Whether a failure met while handling one sale or one resend request belongs to that item
 *  alone (a damaged row, a time that does not read, a flag that cannot be stored), so that the
 *  pass may skip it and go on. Not so for a database out of reach or whose session broke,
 *  credentials the service refuses, or memory running out: every item behind it would meet
 *  them too. */
bool FailureOfItsOwn(const std::exception& failure) noexcept;

/** One pass of a check over pending work: the pending sales, the sales of the resend requests,
 *  the closings. It hears the status of every request sent to the service while it lasts and is
 *  asked before each upload whether to go on: not once the service has left
 *  kSilentRequestsEndingAPass requests of this pass in a row without an answer (an answer of any
 *  status ends such a run), nor once `stop` says that the check must end.
 *
 *  One bad sale never blocks the others: a sale (or a resend request) that fails on its own is
 *  skipped for this pass, told to `skipped` with its reason, and tried again at the next
 *  check; the pass goes on with the next one. */
class UploadPass {
  public:
    using SkipReport = std::function<void(const SkippedWork&)>;

    explicit UploadPass(std::function<bool()> stop = {}, SkipReport skipped = {})
        : stop_(std::move(stop)), skipped_(std::move(skipped)) {}

    /** The status of a request sent during the pass; 0: no answer came. */
    void Heard(int status) noexcept { silent_ = status == 0 ? silent_ + 1 : 0; }
    /** Asked before each upload: true when the pass ends here. */
    bool Ends() { return Silenced() || (stop_ && stop_()); }
    /** The service's silence has ended the pass. */
    bool Silenced() const noexcept { return silent_ >= kSilentRequestsEndingAPass; }

    /** Runs the work of one sale. A failure of the sale's own is reported and the sale skipped
     *  (false); any other failure escapes and ends the pass. */
    bool TrySale(std::int32_t codvenda, const std::function<void()>& work);
    /** The same for one resend request, named by `request` ("movimentos de 2024-03-17, caixa
     *  7"). */
    bool TryRequest(const std::string& request, const std::function<void()>& work);
    /** The sales skipped so far, in the order they failed (a sale once). */
    const std::vector<std::int32_t>& SkippedSales() const noexcept { return skippedSales_; }

    /** The error-log entry of a pass that the service's silence ended; `pass` and `what` are
     *  the catalogue's names of the pass and of what it leaves waiting. */
    static std::string SilenceText(const std::string& pass, std::size_t left,
                                   const std::string& what);

  private:
    std::optional<std::string> OwnFailure(const std::function<void()>& work);
    void Report(const SkippedWork& work) noexcept;

    std::function<bool()> stop_;
    SkipReport skipped_;
    std::vector<std::int32_t> skippedSales_;
    int silent_ = 0;
};

/** The sale an error-log entry of a skipped sale names, read back from its message; none for
 *  any other entry. */
std::optional<std::int32_t> SkippedSaleOf(const std::string& message);

}  // namespace monitor::upload
