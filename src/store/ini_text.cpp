/*
 * Splits INI text into lines, passes each key and value to the handler with the current section,
 * and returns the number of the first malformed line.
 */
#include "store/ini_text.h"

#include <string>

#include "common/text.h"

namespace monitor {

int ParseIni(std::string_view text, const IniHandler& handler) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    std::string section;
    int lineNumber = 0;
    int firstBad = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end), kBlanks);
        // With no newline left, the whole rest is consumed, so the last line needs no trailing
        // newline and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines still advance lineNumber, so the returned number matches the
        // file's own line count.
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                // Anything after ']' is ignored, so "[bd] x" opens section "bd".
                section = Trim(line.substr(1, close - 1), kBlanks);
                continue;
            }
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            handler(section, Trim(line.substr(0, eq), kBlanks), Trim(line.substr(eq + 1), kBlanks));
            continue;
        }
        if (firstBad == 0) firstBad = lineNumber;
    }
    return firstBad;
}

}  // namespace monitor
