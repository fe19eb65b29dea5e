#pragma once
// Reading JSON values into typed fields, with the texts the user sees when a value has
// the wrong shape: "missing field `x`" and "invalid type: <what came>, expected <what>".

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

// Parses `text` with `parser`; the element lives until the parser's next parse.
Result<Element> parse(simdjson::dom::parser& parser, std::string_view text);

// How a value is named in an invalid-type text: `string "x"`, "integer `5`", "map", ...
std::string describe(Element value);
Failure invalid_type(Element value, std::string_view expected);
Failure missing_field(std::string_view name);

// Compact JSON text of a value as it came (member order kept).
std::string to_text(Element value);

Result<std::string> read_text(Element value);      // expected "a string"
Result<double> read_number(Element value);         // expected "f64"; integers accepted
Result<std::int64_t> read_int64(Element value);    // expected "i64"; 64-bit range only
Result<bool> read_bool(Element value);             // expected "a boolean"
Result<Object> read_object(Element value, std::string_view expected);
Result<Array> read_array(Element value);           // expected "a sequence"

// A member of an object; nullopt when absent. A value that is not an object has no members.
// Of duplicate members the last counts, as in JavaScript's JSON.parse.
std::optional<Element> member(Element object, std::string_view key);

// Required and defaulted members, failing with the texts above.
Result<std::string> required_text(Object object, std::string_view key);
Result<std::string> text_or(Object object, std::string_view key, std::string_view fallback);
Result<double> required_number(Object object, std::string_view key);
Result<double> number_or(Object object, std::string_view key, double fallback);
// Text or null; absent and null both give nullopt.
Result<std::optional<std::string>> optional_text(Object object, std::string_view key);
Result<std::optional<double>> optional_number(Object object, std::string_view key);

}  // namespace tarnvelle::json
