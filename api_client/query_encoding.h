#pragma once
// Query values of the service paths: trimmed of Unicode white space at both ends, then
// percent-encoded byte by byte so no value can add or change query members.

#include <string>
#include <string_view>

namespace tarnvelle {

// Removes Unicode white space (UTF-8) from both ends; inner text is kept as it is.
std::string trim_unicode_space(std::string_view text);

// Keeps A-Z a-z 0-9 - . _ ~; every other byte becomes %XX (upper-case hex).
std::string percent_encode(std::string_view text);

// trim_unicode_space then percent_encode.
std::string query_value(std::string_view text);

}  // namespace tarnvelle
