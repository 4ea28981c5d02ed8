// One pass of a check over pending work, and when the service's silence ends it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace monitor::upload {

/** Requests in a row without any answer that end a pass. Each waits out the time-outs, so a
 *  pass through hundreds of sales would hold the check (and a shutdown) for hours. */
inline constexpr int kSilentRequestsEndingAPass = 3;

/** One pass of a check over pending work: the pending sales, the sales of the resend requests,
 *  the closings. It hears the status of every request sent to the service while it lasts and is
 *  asked before each upload whether to go on: not once the service has left
 *  kSilentRequestsEndingAPass requests of this pass in a row without an answer (an answer of any
 *  status ends such a run), nor once `stop` says that the check must end. */
class UploadPass {
  public:
    explicit UploadPass(std::function<bool()> stop = {}) : stop_(std::move(stop)) {}

    /** The status of a request sent during the pass; 0: no answer came, and `failure` says
     *  why. */
    void Heard(int status, std::string_view failure = {}) noexcept {
        silent_ = status == 0 ? silent_ + 1 : 0;
        if (status != 0) return;
        try {
            lastFailure_ = failure;
        } catch (...) {
            lastFailure_.clear();
        }
    }
    /** Why the last request of the pass that got no answer got none; empty when unknown. */
    const std::string& LastFailure() const noexcept { return lastFailure_; }
    /** Asked before each upload: true when the pass ends here. */
    bool Ends() { return Silenced() || (stop_ && stop_()); }
    /** The service's silence has ended the pass. */
    bool Silenced() const noexcept { return silent_ >= kSilentRequestsEndingAPass; }

    /** The error-log entry of a pass that the service's silence ended, e.g. "... the pass
     *  stopped there and 17 more pending sales wait for the next check.", naming the last
     *  request's reason when it is known (LastFailure). */
    static std::string SilenceText(const std::string& pass, std::size_t left,
                                   const std::string& what, const std::string& lastFailure = {});

  private:
    std::function<bool()> stop_;
    int silent_ = 0;
    std::string lastFailure_;
};

}  // namespace monitor::upload
