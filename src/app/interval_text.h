// The sentence that tells how often promotions are checked, for the window and the console.
#pragma once

#include <string>

#include "db/query.h"

namespace monitor {

/** "Será feita a consulta de promoções a cada N minutos." from the schedule row; a null (or
 *  unread) interval leaves the number out. */
std::string IntervalText(const db::Query& configScannTech);

}  // namespace monitor
