/*
 * Creates the Scanntech data module once and hands it out. It remembers why creation failed so
 * that DM() can report the reason, and it keeps the request listener so a module created later
 * still gets it.
 */
#include "scanntech/scanntech_module.h"

#include "common/messages_pt.h"

namespace monitor::scanntech {

// A failure to create the module is remembered, while a failure to reread the settings is ignored.
void ScanntechModule::CriaDMScanntech() noexcept {
    try {
        if (!dm_) {
            dm_ = std::make_unique<TDMScanntech>(connection_, clock_);
            dm_->SetRequestListener(listener_);
        }
    } catch (const std::exception& e) {
        Remember(e.what());
        return;
    } catch (...) {
        Remember(messages::kUnknownError);
        return;
    }
    try {
        dm_->RecarregaConfiguracao();
    } catch (...) {
        // The preparation that follows rereads the settings and reports the failure.
    }
}

// Assigning can throw when memory runs out; the text is then cleared, and DM() falls back to the
// generic missing-module message.
void ScanntechModule::Remember(const char* failure) noexcept {
    try {
        failure_ = failure;
    } catch (...) {
        failure_.clear();
    }
}

TDMScanntech& ScanntechModule::DM() {
    if (dm_) return *dm_;
    throw ScanntechModuleError(
        failure_.empty() ? std::string(messages::kScanntechModuleMissing)
                         : messages::WithRawDetail(messages::kScanntechModuleNotCreated, failure_));
}

// Kept here too, so that a module created later by CriaDMScanntech receives the listener.
void ScanntechModule::SetRequestListener(std::function<void(int status)> listener) {
    listener_ = std::move(listener);
    if (dm_) dm_->SetRequestListener(listener_);
}

}  // namespace monitor::scanntech
