/*
 * Builds the check-interval sentence from the schedule row's minutes field; a closed query or
 * missing field leaves the number blank.
 */
#include "app/interval_text.h"

namespace monitor {

std::string IntervalText(const db::Query& configScannTech) {
    std::string minutes;
    if (configScannTech.Active() && configScannTech.HasField("minutosentreconsultapromocao")) {
        minutes = configScannTech.Field("minutosentreconsultapromocao").AsString();
    }
    return "Será feita a consulta de promoções a cada " + minutes + " minutos.";
}

}  // namespace monitor
