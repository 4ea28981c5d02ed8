// The lines of an INI file as Windows reads them: sections, keys and values, comment lines.
#pragma once

#include <functional>
#include <string_view>

namespace monitor {

/** Called with each key and its value, in the order of the file, with the section it stands
 *  in ("" before any). */
using IniHandler =
    std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

/** Reads INI text as Windows does: a line that begins with ';' (or '#') is a comment, and
 *  nothing else is: a ';' inside a value belongs to the value, passwords included. "[name]"
 *  opens a section; "key=value" splits at the first '='; blanks around names and values go.
 *  Returns the number of the first line that is none of these (0 when every line is), having
 *  read on past it. */
int ParseIni(std::string_view text, const IniHandler& handler);

}  // namespace monitor
