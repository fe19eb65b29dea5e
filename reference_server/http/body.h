#pragma once
// Reading a JSON request body into an object, with texts a person can act on.

#include <simdjson.h>

#include <string_view>

#include "base/json_reader.h"
#include "base/result.h"

namespace tarnvelle::server {

Result<json::Object> parse_object_body(simdjson::dom::parser& parser, std::string_view body);

}  // namespace tarnvelle::server
