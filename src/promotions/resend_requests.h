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
 *  before each sale and each closing. A sale or a request that fails on its own is skipped and
 *  told to the pass, and the others go on. A pass that ends early leaves the rest undone: when
 *  the service's silence ended it, the closings' list is not asked for and a std::runtime_error
 *  says how many requested sales were left; a stop just returns. Nothing is acknowledged: a
 *  request listed again is obeyed again. A list that cannot be had or read (no answer, a status
 *  other than 200, a body that is not the list) and a failure that no single sale or request
 *  owns (the database gone) end the handling with a std::runtime_error carrying its message. */
void ProcessaReenvios(scanntech::ScanntechModule& module, upload::UploadPass& pass);

/** Clears both sent flags of every sale of the request's day and register (every register when
 *  CodigoCaja is 0 or less) and runs the sale upload decision on each, while `pass` goes on; a
 *  sale that fails on its own is skipped through the pass. Returns how many of the day's sales
 *  the pass's end left. A selection that fails raises the database's error. */
std::size_t ReenviaVendas(scanntech::ScanntechModule& module, const TReenvio& request,
                          upload::UploadPass& pass);

/** Hands the day's last movement of each requested register of model "65" to the closing step,
 *  while `pass` goes on. */
void ReenviaFechamentos(scanntech::ScanntechModule& module, const TReenvio& request,
                        upload::UploadPass& pass);

}  // namespace monitor::promotions
