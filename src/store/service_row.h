#pragma once

#include <optional>
#include <string>

#include "common/date_time.h"
#include "db/connection.h"

namespace monitor {

/** Where the monitor talks to Scanntech and when it next checks, from config_scanntech. */
struct ServiceRow {
    std::string urlbase;
    std::optional<TDateTime> nextCheck;
};

/** The first settings row; an empty row when there is none. */
ServiceRow ReadServiceRow(db::Connection& connection);

}  // namespace monitor
