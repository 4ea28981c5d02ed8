// Reading the error log's entries back, for the status command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace monitor {

/** One entry of the error log as the status command shows it. */
struct ErrorLogEntry {
    TDateTime time;
    std::string routine;  // the entry's "Função"
    std::string message;  // UTF-8, lines joined by "\n"
    friend bool operator==(const ErrorLogEntry&, const ErrorLogEntry&) = default;
};

/** The newest entry of the error log file, or nullopt when the file is missing or holds none.
 *  Throws std::runtime_error when the file exists but cannot be read. */
std::optional<ErrorLogEntry> LastErrorLogEntry(const std::filesystem::path& logFile);

/** The entries within the last `tailBytes` of the error log file, oldest first; none when the
 *  file is missing. Throws std::runtime_error when the file exists but cannot be read. */
std::vector<ErrorLogEntry> RecentErrorLogEntries(const std::filesystem::path& logFile,
                                                 std::size_t tailBytes);

}  // namespace monitor
