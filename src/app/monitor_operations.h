// The Scanntech operations the monitoring cycle calls, as an interface the tests can script.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "http/rest_client.h"
#include "upload/upload_pass.h"

namespace monitor {

/** The Scanntech operations that a due check runs, in the order the cycle calls them. Each
 *  lets its failures escape as exceptions; the cycle catches and logs them. The store's
 *  implementation (store_operations.cpp) forwards to the promotion, resend, sale and closing
 *  routines; the cycle's tests script their own. */
class MonitorOperations {
  public:
    virtual ~MonitorOperations() = default;

    /** Tells `listener` the status of every request sent to the service, as soon as it is known
     *  (0: no answer came). */
    virtual void SetRequestListener(std::function<void(int status)> listener) = 0;
    /** Why the request just heard got no answer or was not followed; nullopt when it was
     *  answered (asked by the listener, before the next request). */
    virtual std::optional<http::RequestFailure> LastRequestFailure() const { return std::nullopt; }

    /** Downloads the accepted and rejected promotions into promocaoscanntech. */
    virtual void ImportaPromocoes() = 0;
    /** Fetches Scanntech's resend requests and sends the requested sales again, as one pass
     *  (promotions::ProcessaReenvios). */
    virtual void ProcessaReenvios(upload::UploadPass& pass) = 0;
    /** One sale of the pending pass (upload::SendPendingSale): marked as taking part, its sent
     *  flags cleared, then decided and uploaded by ProcessaVenda. */
    virtual void SendPendingSale(std::int32_t codvenda) = 0;
    /** The daily closing step of one register movement. */
    virtual void ProcessaMovimento(std::int32_t codmovimentoacumulado) = 0;
};

}  // namespace monitor
