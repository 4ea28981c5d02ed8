// What the Windows service writes on standard error, as entries of the Application event log.
#pragma once

#include <string>

namespace monitor {

/** One entry of the event log. */
struct EventLogEntry {
    enum class Type { Error, Warning, Information };
    Type type = Type::Error;
    /** The lines without their "<N>" prefixes, joined by CR LF. */
    std::string text;
};

/** One message the service wrote (up to a flush) as one entry: its type from the journald
 *  prefix of its first line (<6> information, <4> warning, anything else an error: text without
 *  a prefix is the service's own complaint), every line's prefix taken off. */
inline EventLogEntry ToEventLogEntry(const std::string& written) {
    EventLogEntry entry;
    bool first = true;
    std::size_t start = 0;
    while (start < written.size()) {
        std::size_t end = written.find('\n', start);
        if (end == std::string::npos) end = written.size();
        std::string line = written.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int priority = -1;
        if (line.size() >= 3 && line[0] == '<' && line[1] >= '0' && line[1] <= '7' &&
            line[2] == '>') {
            priority = line[1] - '0';
            line.erase(0, 3);
        }
        if (first) {
            entry.type = priority == 6   ? EventLogEntry::Type::Information
                         : priority == 4 ? EventLogEntry::Type::Warning
                                         : EventLogEntry::Type::Error;
            first = false;
        } else {
            entry.text += "\r\n";
        }
        entry.text += line;
    }
    return entry;
}

}  // namespace monitor
