// The promotions and resend answers: the status and the body they must have, or why not.
#pragma once

#include <string>
#include <string_view>

#include "json/json_dto.h"
#include "scanntech/dm_scanntech.h"

namespace monitor::promotions {

/** The document an answer is read into. */
enum class AnswerShape {
    PromotionsPage,  // an object whose "results" lists promotion objects with a whole "id"
    ResendList,      // an array of request objects, or an object whose "Items" holds one
};

/** Reads the answer of the exchange just made on `dm` into `document` (a TPromocoes or a
 *  TListaReenvio, as `shape` says); false when it lists nothing (an empty body or JSON null).
 *  The body is parsed once, straight into the document: the members of a root object, and the
 *  elements of its list, one at a time, so a large page is never held as one tree. Anything
 *  else raises a std::runtime_error that names `request`, the status and what was wrong, the
 *  first of: a status other than 200; a body that is not JSON (truncated, HTML), nested too
 *  deep or holding a number out of range; members whose types the document would take for
 *  something else than was sent (a "results" that is an object, a page that is an array, a
 *  promotion "id" or a "codigoCaja" that is no whole number); a document that does not fit (a
 *  bare text or number, a date that is not ISO 8601), with the document's own reason. The
 *  document may then be partly filled. Call it after the exchange is logged and refused
 *  credentials are raised. */
bool ReadAnswer(const scanntech::TDMScanntech& dm, const std::string& request, AnswerShape shape,
                json::TJsonDTO& document);

/** ReadAnswer for a body that came with status 200. */
bool ReadAnswerBody(std::string_view body, const std::string& request, AnswerShape shape,
                    json::TJsonDTO& document);

/** Executes the request prepared on `dm`; a failure (no answer, a server error) is raised again
 *  with `request` named after its own message. */
void ExecuteNamed(scanntech::TDMScanntech& dm, const std::string& request);

}  // namespace monitor::promotions
