// Joining and encoding URLs as the service's paths are configured.
#pragma once

#include <string>
#include <string_view>

namespace monitor::http {

/** The base URL and a resource joined the way the service's paths are configured: one "/"
 *  between them unless the base already ends in "/" or the resource begins with "/", "?" or
 *  "#"; an empty resource leaves the base alone. */
std::string JoinUrl(std::string_view baseUrl, std::string_view resource);

/** The URL with every byte that a URL may not hold percent-encoded (spaces, quotes, braces,
 *  controls, non-ASCII bytes, a "%" not followed by two hex digits, a second "#"). Scheme,
 *  user and host are left as they are; what is already valid is not touched. */
std::string EncodeUrl(std::string_view url);

/** Every byte outside the unreserved set ("A-Z a-z 0-9 - . _ ~") percent-encoded. */
std::string PercentEncode(std::string_view text);

/** A value encoded to stand as one path segment (or one query value): PercentEncode, and a
 *  value made only of dots ("." or "..") encoded too, so that it cannot climb the path. */
std::string EncodeSegment(std::string_view value);

/** What makes a base address unusable, in a few words ("holds a query (\"?\")"); empty when
 *  it is usable: "http://" or "https://", a host, an optional port and path, and nothing else
 *  (no blank, no query, no fragment). */
std::string BaseUrlProblem(std::string_view url);

/** The URL without the user information ("user:password@") of its authority, for logs and
 *  output; the rest as given. */
std::string WithoutUserInfo(std::string_view url);

}  // namespace monitor::http
