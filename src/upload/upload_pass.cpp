/*
 * Sorts the failures met while working through pending sales and resend requests: those that
 * belong to one item are caught, reported and skipped, and all others escape and end the pass.
 * UploadPass::TrySale and TryRequest both run their work through OwnFailure, which decides with
 * FailureOfItsOwn. Each skipped sale is recorded once. Report hands every skip to the optional
 * listener. SkippedSaleOf reads a sale's code back out of a skipped-sale message.
 */
#include "upload/upload_pass.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "common/messages_pt.h"
#include "db/connection.h"
#include "scanntech/dm_scanntech.h"
#include "upload/sale_upload.h"

namespace monitor::upload {

// Each check compares the dynamic type through a pointer cast, so a subclass of any of the five
// kinds also counts as the pass's failure, not the item's.
bool FailureOfItsOwn(const std::exception& failure) noexcept {
    return dynamic_cast<const db::SessionLostError*>(&failure) == nullptr &&
           dynamic_cast<const db::ConnectFailedError*>(&failure) == nullptr &&
           dynamic_cast<const SaleCredentialsRefused*>(&failure) == nullptr &&
           dynamic_cast<const scanntech::CredentialsRefused*>(&failure) == nullptr &&
           dynamic_cast<const std::bad_alloc*>(&failure) == nullptr;
}

std::optional<std::string> UploadPass::OwnFailure(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        // A bare throw keeps the original type, so a lost session or refused credentials still
        // ends the pass.
        if (!FailureOfItsOwn(e)) throw;
        return std::string(e.what());
    }
    return std::nullopt;
}

bool UploadPass::TrySale(std::int32_t codvenda, const std::function<void()>& work) {
    const std::optional<std::string> failure = OwnFailure(work);
    if (!failure) return true;
    // A linear search keeps each sale in the list once, at the place of its first failure.
    if (std::find(skippedSales_.begin(), skippedSales_.end(), codvenda) == skippedSales_.end()) {
        skippedSales_.push_back(codvenda);
    }
    Report({codvenda, messages::SaleSkipped(codvenda, *failure)});
    return false;
}

bool UploadPass::TryRequest(const std::string& request, const std::function<void()>& work) {
    const std::optional<std::string> failure = OwnFailure(work);
    if (!failure) return true;
    Report({std::nullopt, messages::ResendRequestSkipped(request, *failure)});
    return false;
}

void UploadPass::Report(const SkippedWork& work) noexcept {
    if (!skipped_) return;
    // The listener runs inside noexcept, so anything it throws is swallowed here.
    try {
        skipped_(work);
    } catch (...) {
        // Whoever listens reports its own failures; the pass goes on.
    }
}

std::string UploadPass::SilenceText(const std::string& pass, std::size_t left,
                                    const std::string& what) {
    return messages::PassSilenced(kSilentRequestsEndingAPass, pass, left, what);
}

std::optional<std::int32_t> SkippedSaleOf(const std::string& message) {
    const std::string_view lead = messages::kSaleSkippedLead;
    if (!message.starts_with(lead)) return std::nullopt;
    const char* first = message.data() + lead.size();
    const char* last = message.data() + message.size();
    std::int32_t codvenda = 0;
    const auto [end, ec] = std::from_chars(first, last, codvenda);
    // For the lead followed by "42 ...", this gives 42. It gives none when the lead is followed by
    // no digits, the digits overflow, or no space comes directly after the number.
    if (ec != std::errc() || end == first || end == last || *end != ' ') return std::nullopt;
    return codvenda;
}

}  // namespace monitor::upload
