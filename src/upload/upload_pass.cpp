#include "upload/upload_pass.h"

#include "common/messages_pt.h"

namespace monitor::upload {

std::string UploadPass::SilenceText(const std::string& pass, std::size_t left,
                                    const std::string& what) {
    return messages::PassSilenced(kSilentRequestsEndingAPass, pass, left, what);
}

}  // namespace monitor::upload
