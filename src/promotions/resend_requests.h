// Obeying the service's resend requests (ProcessaReenvios).
#pragma once

#include <cstddef>

#include "promotions/reenvio_document.h"
#include "scanntech/scanntech_module.h"
#include "upload/upload_pass.h"

namespace monitor::promotions {

/** Fetches Scanntech's requests to resend the movements and then the daily closings of a day,
 *  logging each list's exchange ("GetReenvioMovimento", "GetReenvioFechamento"), and obeys
 *  every request listed, as one pass: `pass` hears every request sent meanwhile and is asked
 *  before each sale and each closing. A pass that ends early leaves the rest undone: when the
 *  service's silence ended it, the closings' list is not asked for and a std::runtime_error
 *  says how many requested sales were left; a stop just returns. Nothing is acknowledged: a
 *  request listed again is obeyed again. The first failure ends the handling with a
 *  std::runtime_error carrying its message. */
void ProcessaReenvios(scanntech::ScanntechModule& module, upload::UploadPass& pass);

/** Clears both sent flags of every sale of the request's day and register (every register when
 *  CodigoCaja is 0 or less) and runs the sale upload decision on each, while `pass` goes on.
 *  Returns how many of the day's sales the pass's end left. */
std::size_t ReenviaVendas(scanntech::ScanntechModule& module, const TReenvio& request,
                          upload::UploadPass& pass);

/** Hands the day's last movement of each requested register of model "65" to the closing step,
 *  while `pass` goes on. */
void ReenviaFechamentos(scanntech::ScanntechModule& module, const TReenvio& request,
                        upload::UploadPass& pass);

}  // namespace monitor::promotions
