// Small text helpers shared by every layer: ASCII case-insensitive comparison and replacement,
// trimming.
#pragma once

#include <string>
#include <string_view>

namespace monitor {

/** Whether `a` and `b` are equal when ASCII letters are compared without regard to case. */
bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

/** Every occurrence of `from` in `text` replaced by `to`, matching ASCII letters without regard
 *  to case. The replaced text is not searched again; an empty `from` changes nothing. */
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to);

/** `text` without the characters of `blanks` at either end. */
std::string_view Trim(std::string_view text, std::string_view blanks = " \t") noexcept;

}  // namespace monitor
