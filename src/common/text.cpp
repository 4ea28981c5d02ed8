/*
 * Case folding touches only the ASCII letters A to Z, so comparison, lower-casing and replacement
 * leave every other byte unchanged, including UTF-8 multibyte sequences. ReplaceIgnoringCase tests
 * each candidate position with EqualIgnoringCase. Trim and TrimEnd return views into the caller's
 * text, not copies.
 */
#include "common/text.h"

namespace monitor {
namespace {

constexpr char AsciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Text between matches is copied in runs; a match is tried only where its first letter is.
    // A first character without case (a placeholder's "{") is looked for with find.
    const char first = AsciiLower(from[0]);
    // A first character with no case, such as '{', can be found with find. A letter has to be
    // checked at each byte, because either case may match.
    const bool caseless = first == from[0] && !(first >= 'a' && first <= 'z');
    std::size_t run = 0;
    std::size_t i = 0;
    while (i + from.size() <= text.size()) {
        if (caseless) {
            i = text.find(first, i);
            if (i == std::string_view::npos || i + from.size() > text.size()) break;
        }
        // Example: text "Hi {NAME}", from "{name}", to "Bo". find reaches '{' at 3, the comparison
        // succeeds, "Hi " and "Bo" are appended, and i and run move to 9. Nothing remains, so the
        // result is "Hi Bo".
        if (AsciiLower(text[i]) == first && EqualIgnoringCase(text.substr(i, from.size()), from)) {
            out.append(text, run, i - run);
            out.append(to);
            i += from.size();
            run = i;
        } else {
            ++i;
        }
    }
    out.append(text, run);
    return out;
}

std::string_view Trim(std::string_view text, std::string_view blanks) noexcept {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The result points into text and is valid only while text is.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view TrimEnd(std::string_view text, std::string_view blanks) noexcept {
    const std::size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace monitor
