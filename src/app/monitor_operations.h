// The Scanntech operations the monitoring cycle calls, as an interface the tests can script.
#pragma once

#include <cstdint>
#include <optional>

namespace monitor {

/** The Scanntech operations that a due check runs, in the order the cycle calls them. Each
 *  lets its failures escape as exceptions; the cycle catches and logs them. The store's
 *  implementation (store_operations.cpp) forwards to the promotion, resend, sale and closing
 *  routines; the cycle's tests script their own. */
class MonitorOperations {
  public:
    virtual ~MonitorOperations() = default;

    /** Downloads the accepted and rejected promotions into promocaoscanntech. */
    virtual void ImportaPromocoes() = 0;
    /** Fetches Scanntech's resend requests and sends the requested sales again. */
    virtual void ProcessaReenvios() = 0;
    /** One sale of the pending pass (upload::SendPendingSale): marked as taking part, its sent
     *  flags cleared, then decided and uploaded by ProcessaVenda. */
    virtual void SendPendingSale(std::int32_t codvenda) = 0;
    /** The status of the last request the latest SendPendingSale sent to the service (0: no
     *  answer at all), nullopt when it sent none. */
    virtual std::optional<int> LastUploadStatus() const { return std::nullopt; }
    /** The daily closing step of one register movement. */
    virtual void ProcessaMovimento(std::int32_t codmovimentoacumulado) = 0;
};

}  // namespace monitor
