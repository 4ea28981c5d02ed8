#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace monitor
