// Small text helpers shared by every layer: ASCII case-insensitive comparison, lower case and
// replacement, trimming.
#pragma once

#include <string>
#include <string_view>

namespace monitor {

/** Whether `a` and `b` are equal when ASCII letters are compared without regard to case. */
bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

/** `text` with its ASCII capitals in lower case; every other byte is kept as it is. */
std::string ToLowerAscii(std::string_view text);

/** Every occurrence of `from` in `text` replaced by `to`, matching ASCII letters without regard
 *  to case. The replaced text is not searched again; an empty `from` changes nothing. */
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);

/** `text` without the characters of `blanks` at either end. */
std::string_view Trim(std::string_view text, std::string_view blanks = " \t") noexcept;

/** `text` without the characters of `blanks` at its end. */
std::string_view TrimEnd(std::string_view text, std::string_view blanks) noexcept;

}  // namespace monitor
