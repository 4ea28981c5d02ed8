// Where the monitor talks to Scanntech and when it next checks, from config_scanntech.
#pragma once

#include <optional>
#include <string>

#include "common/date_time.h"
#include "common/messages_pt.h"
#include "db/connection.h"

namespace monitor {

/** Where the monitor talks to Scanntech and when it next checks, from config_scanntech. */
struct ServiceRow {
    std::string urlbase;
    std::optional<TDateTime> nextCheck;
};

/** What a store without a config_scanntech row is told at the start: every check would fail. */
inline constexpr const char* kNoServiceRowText = messages::kNoServiceRow;

/** The first settings row; an empty row when there is none. */
ServiceRow ReadServiceRow(db::Connection& connection);

}  // namespace monitor
