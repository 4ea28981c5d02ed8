#include "app/store_operations.h"

#include "promotions/promotion_import.h"
#include "promotions/resend_requests.h"
#include "scanntech/scanntech_module.h"
#include "upload/closing_step.h"
#include "upload/sale_upload.h"

namespace monitor {
namespace {

/** Forwards each step of a check to its routine, on the one Scanntech module of the program. */
class ScanntechOperations final : public MonitorOperations {
  public:
    explicit ScanntechOperations(const OperationsContext& context)
        : store_(context.store), clock_(context.clock) {}

    void ImportaPromocoes() override { promotions::ImportaPromocoes(Module()); }
    void ProcessaReenvios() override { promotions::ProcessaReenvios(Module()); }
    void SendPendingSale(std::int32_t codvenda) override {
        scanntech::ScanntechModule& module = Module();
        lastStatus_.reset();
        const std::uint64_t before = Executed();
        try {
            upload::SendPendingSale(module, codvenda);
        } catch (...) {
            RememberStatus(before);
            throw;
        }
        RememberStatus(before);
    }
    std::optional<int> LastUploadStatus() const override { return lastStatus_; }
    void ProcessaMovimento(std::int32_t codmovimento) override {
        upload::ProcessaMovimento(Module(), codmovimento);
    }

  private:
    // The module works on the framework connection, which exists only once the store has been
    // connected; it is made at the first operation and kept for the life of the program.
    scanntech::ScanntechModule& Module() {
        if (!module_)
            module_ = std::make_unique<scanntech::ScanntechModule>(store_.DBPostgres(), clock_);
        return *module_;
    }

    std::uint64_t Executed() const {
        return module_ && module_->Exists() ? module_->DM().ExecutedCount() : 0;
    }
    void RememberStatus(std::uint64_t executedBefore) {
        if (Executed() != executedBefore) lastStatus_ = module_->DM().RESTResponse1.StatusCode();
    }

    StoreDatabase& store_;
    const Clock& clock_;
    std::unique_ptr<scanntech::ScanntechModule> module_;
    std::optional<int> lastStatus_;
};

}  // namespace

std::unique_ptr<MonitorOperations> CreateStoreOperations(const OperationsContext& context) {
    return std::make_unique<ScanntechOperations>(context);
}

}  // namespace monitor
