// The holder of the one Scanntech data module (CriaDMScanntech).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "db/connection.h"
#include "scanntech/dm_scanntech.h"

namespace monitor::scanntech {

class ScanntechModuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** Holds the Scanntech data module for the life of the program: created by the first
 *  CriaDMScanntech and kept until the holder goes. The Scanntech operations take the holder and
 *  work on DM(); those that start an operation of their own (ImportaPromocoes,
 *  ProcessaReenvios, ProcessaVenda, EnviarVenda, ProcessaMovimento) call CriaDMScanntech first,
 *  while the pending pass's SendPendingSale and the two marks need it made already (the check's
 *  promotion download made it). */
class ScanntechModule {
  public:
    ScanntechModule(db::Connection& DBPostgres, const Clock& clock) noexcept
        : connection_(DBPostgres), clock_(clock) {}

    /** Creates the data module when it does not exist yet, then rereads the settings
     *  (RecarregaConfiguracao). Every failure is swallowed: when creating failed, DM() says so. */
    void CriaDMScanntech() noexcept;

    bool Exists() const noexcept { return dm_ != nullptr; }
    /** The local clock the Scanntech operations take their time stamps from. */
    const Clock& LocalClock() const noexcept { return clock_; }
    /** The data module; throws ScanntechModuleError when it has not been created. */
    TDMScanntech& DM();

    /** The data module's request listener (TDMScanntech::SetRequestListener), now or once it
     *  is created. */
    void SetRequestListener(std::function<void(int status)> listener);
    /** Why the request just executed got no answer or was not followed (TDMScanntech::
     *  LastFailure); nullopt after an answer or before any request. */
    std::optional<http::RequestFailure> LastRequestFailure() const;

  private:
    void Remember(const char* failure) noexcept;

    db::Connection& connection_;
    const Clock& clock_;
    std::unique_ptr<TDMScanntech> dm_;
    std::string failure_;
    std::function<void(int)> listener_;
};

}  // namespace monitor::scanntech
