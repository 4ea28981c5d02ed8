// Base64 encoding for the Basic authorization header.
#pragma once

#include <string>
#include <string_view>

namespace monitor::http {

/** Standard Base64 alphabet with "=" padding, on one line. */
std::string Base64Encode(std::string_view bytes);

}  // namespace monitor::http
