#include "upload/upload_pass.h"

namespace monitor::upload {

std::string UploadPass::SilenceText(const std::string& pass, std::size_t left,
                                    const std::string& what, const std::string& lastFailure) {
    const std::string why =
        lastFailure.empty()
            ? std::string("connection refused or reset, or no answer within the time-out")
            : "the last: " + lastFailure;
    return "The Scanntech service gave no answer to " + std::to_string(kSilentRequestsEndingAPass) +
           " uploads in a row (" + why + "): the " + pass + " stopped there and " +
           std::to_string(left) + " more " + what + " wait for the next check.";
}

}  // namespace monitor::upload
