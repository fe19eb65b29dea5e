#pragma once
// Decoding application/x-www-form-urlencoded texts (query strings and form bodies). Texts
// that are not valid UTF-8 once decoded are refused: they would otherwise be stored and
// echoed into JSON replies.

#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle::server {

inline constexpr std::string_view kNotUtf8 = "The request contains text that is not valid UTF-8.";

bool is_valid_utf8(std::string_view text);
// "+" is a space and %XX a byte; a "%" without two hex digits is refused. The first of
// repeated names wins.
Result<std::map<std::string, std::string>> parse_form(std::string_view text);

}  // namespace tarnvelle::server
