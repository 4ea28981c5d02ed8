// The sale upload, read top to bottom in sale_upload.cpp: one pending sale, the decision
// (ProcessaVenda), the movement document, the post, the exchange log and the flag (EnviarVenda).
#pragma once

#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "scanntech/scanntech_module.h"

namespace monitor::upload {

/** The stored date and time of a sale do not make a date-time. */
class SaleTimeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** A failure after the movement was prepared (preparing, recording, reading the answer),
 *  raised again with the message of the original failure once the exchange is logged. */
class SaleUploadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** The service refused the credentials on a sale's movement: every other sale would be refused
 *  too, so the pass ends here. */
class SaleCredentialsRefused : public SaleUploadError {
  public:
    using SaleUploadError::SaleUploadError;
};

/** One sale of the monitoring cycle's pending pass: MarcaVendaScanntech, MarcaVendaNaoEnviada
 *  and ProcessaVenda, in that order and with their effects and failures, the two marks and the
 *  first reads of ProcessaVenda sent to the database in one round trip. Needs the Scanntech
 *  module made, as MarcaVendaScanntech does. */
void SendPendingSale(scanntech::ScanntechModule& module, int codvenda);

/** Decides what Scanntech must receive for one sale (the sale, the sale and its cancellation,
 *  or nothing), uploads it and sets the sale's flags for every movement accepted. Raises on
 *  database failures and on failures preparing or recording a request; a refusal by the
 *  service only leaves the sale unflagged. */
void ProcessaVenda(scanntech::ScanntechModule& module, int codvenda);

/** Builds and posts the movement document of a sale (or, with `cancelacion`, of its
 *  cancellation). True when Scanntech answered 200 or the sale has nothing to send. */
bool EnviarVenda(scanntech::ScanntechModule& module, int codvenda, bool cancelacion);

/** Marks the sale as taking part in Scanntech promotions. */
void MarcaVendaScanntech(scanntech::ScanntechModule& module, int codvenda);

/** Clears both sent flags so that the sale is uploaded again from the start. */
void MarcaVendaNaoEnviada(scanntech::ScanntechModule& module, int codvenda);

/** The stored time of a sale made whole: a blank time is the current time of day, "hh:nn"
 *  gains ":59", anything else is kept. */
std::string CompletaHora(const std::string& horasaida, const Clock& clock);

}  // namespace monitor::upload
