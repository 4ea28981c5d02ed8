// Text files as Windows programs save them, read as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace monitor {

/** The content of a text file as UTF-8, whichever way Notepad saved it: UTF-16 little- or
 *  big-endian after its byte order mark, UTF-8 with or without its mark, or else (bytes that
 *  are not valid UTF-8) the Windows-1252 code page. A UTF-16 unit that cannot be read (a lone
 *  surrogate, a last odd byte) becomes U+FFFD. */
std::string WindowsFileText(std::string_view bytes);

}  // namespace monitor
