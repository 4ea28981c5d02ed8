// The promotions and resend answers: the status and the body they must have, or why not.
#pragma once

#include <functional>
#include <string>

#include "scanntech/dm_scanntech.h"

namespace monitor::promotions {

/** The document an answer is read into. */
enum class AnswerShape {
    PromotionsPage,  // an object whose "results" lists promotion objects with a whole "id"
    ResendList,      // an array of request objects, or an object whose "Items" holds one
};

/** The answer of the exchange just made on `dm`, checked: its JSON in the indented form that the
 *  documents read, or "" for an empty body or JSON null (nothing listed). Anything else raises a
 *  std::runtime_error that names `request`, the status and what was wrong: a status other than
 *  200, a body that is not JSON (truncated, HTML), nested too deep, or whose members have types
 *  the document would take for something else than was sent (a "results" that is an object, a
 *  page that is an array, a promotion "id" or a "codigoCaja" that is no whole number). A bare
 *  text or number is left to the document, which refuses it (ReadNamed). Call it after the
 *  exchange is logged and refused credentials are raised. */
std::string CheckedAnswer(const scanntech::TDMScanntech& dm, const std::string& request,
                          AnswerShape shape);

/** Runs `read`, the reading of a checked answer into its document; a document that does not
 *  fit (a bare text or number, a date that is not ISO 8601) is raised again with `request`
 *  named and the document's own reason. */
void ReadNamed(const std::string& request, const std::function<void()>& read);

/** Executes the request prepared on `dm`; a failure (no answer, a server error) is raised again
 *  with `request` named after its own message. */
void ExecuteNamed(scanntech::TDMScanntech& dm, const std::string& request);

}  // namespace monitor::promotions
