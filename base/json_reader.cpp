#include "base/json_reader.h"

#include "base/json_writer.h"

#include <algorithm>
#include <optional>

namespace tarnvelle::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits (no sign, no leading zeros) name a number above `limit`.
bool above(std::string_view digits, std::string_view limit) {
  return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

// The text with "e0" after every integer literal that fits in no 64-bit integer, so that
// it is read as the nearest double, the way JavaScript and other JSON readers take it
// (JavaScript itself writes numbers from 2^64 up to 10^21 as plain digits). Strings and
// every other number stay as they are; nullopt when there is no such literal.
std::optional<std::string> with_big_integers_as_doubles(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    std::size_t end = at + 1;
    if (c == '"') {
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
    } else if (c == '-' || is_digit(c)) {
      while (end < text.size() && (is_digit(text[end]) || text[end] == '.' || text[end] == 'e' ||
                                   text[end] == 'E' || text[end] == '+' || text[end] == '-')) {
        ++end;
      }
      const std::string_view number = text.substr(at, end - at);
      const bool negative = c == '-';
      const std::string_view digits = number.substr(negative ? 1 : 0);
      const bool integer = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
      if (integer && (negative ? above(digits, "9223372036854775808")
                               : above(digits, "18446744073709551615"))) {
        out.append(text.substr(changed ? at : 0, changed ? end - at : end));
        out += "e0";
        changed = true;
        at = end;
        continue;
      }
    }
    if (changed) out.append(text.substr(at, end - at));
    at = end;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace

Result<Element> parse(simdjson::dom::parser& parser, std::string_view text) {
  Element root;
  // An empty view may carry no pointer at all; the parser wants one even for no bytes.
  if (text.data() == nullptr) text = std::string_view("", 0);
  auto error = parser.parse(text.data(), text.size(), true).get(root);
  if (error == simdjson::NUMBER_ERROR) {
    // The parser copies the text, so the rewritten one need not outlive the parse.
    if (auto rewritten = with_big_integers_as_doubles(text)) {
      error = parser.parse(rewritten->data(), rewritten->size(), true).get(root);
    }
  }
  if (error) return fail(std::string(simdjson::error_message(error)));
  return root;
}

std::string describe(Element value) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::STRING: {
      std::string out = "string ";
      append_quoted(out, std::string_view(value.get_string().value_unsafe()));
      return out;
    }
    case Type::INT64:
      return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
    case Type::UINT64:
      return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
    case Type::DOUBLE: {
      std::string number = format_number(value.get_double().value_unsafe());
      if (number.find_first_of(".eEn") == std::string::npos) number += ".0";
      return "floating point `" + number + "`";
    }
    case Type::BOOL:
      return std::string("boolean `") + (value.get_bool().value_unsafe() ? "true" : "false") + "`";
    case Type::NULL_VALUE:
      return "null";
    case Type::ARRAY:
      return "sequence";
    case Type::OBJECT:
      return "map";
  }
  return "value";
}

Failure invalid_type(Element value, std::string_view expected) {
  return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Failure missing_field(std::string_view name) {
  return fail("missing field `" + std::string(name) + "`");
}

std::string to_text(Element value) { return simdjson::minify(value); }

Result<std::string> read_text(Element value) {
  std::string_view text;
  if (value.get_string().get(text)) return invalid_type(value, "a string");
  return std::string(text);
}

Result<double> read_number(Element value) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::DOUBLE: return value.get_double().value_unsafe();
    case Type::INT64: return static_cast<double>(value.get_int64().value_unsafe());
    case Type::UINT64: return static_cast<double>(value.get_uint64().value_unsafe());
    default: return invalid_type(value, "f64");
  }
}

Result<std::int64_t> read_int64(Element value) {
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::INT64: return value.get_int64().value_unsafe();
    case Type::UINT64:
      return fail("invalid value: integer `" + std::to_string(value.get_uint64().value_unsafe()) +
                  "`, expected i64");
    default: return invalid_type(value, "i64");
  }
}

Result<bool> read_bool(Element value) {
  bool flag = false;
  if (value.get_bool().get(flag)) return invalid_type(value, "a boolean");
  return flag;
}

Result<Object> read_object(Element value, std::string_view expected) {
  Object object;
  if (value.get_object().get(object)) return invalid_type(value, expected);
  return object;
}

Result<Array> read_array(Element value) {
  Array array;
  if (value.get_array().get(array)) return invalid_type(value, "a sequence");
  return array;
}

namespace {
// The last of duplicate members, as the page's JSON.parse reads them (simdjson's at_key
// would give the first): host and page must see the same value in the same reply.
std::optional<Element> find(Object object, std::string_view key) {
  std::optional<Element> found;
  for (auto [name, value] : object) {
    if (name == key) found = value;
  }
  return found;
}
}  // namespace

std::optional<Element> member(Element object, std::string_view key) {
  Object members;
  if (object.get_object().get(members)) return std::nullopt;
  return find(members, key);
}

Result<std::string> required_text(Object object, std::string_view key) {
  auto value = find(object, key);
  if (!value) return missing_field(key);
  return read_text(*value);
}

Result<std::string> text_or(Object object, std::string_view key, std::string_view fallback) {
  auto value = find(object, key);
  if (!value) return std::string(fallback);
  return read_text(*value);
}

Result<double> required_number(Object object, std::string_view key) {
  auto value = find(object, key);
  if (!value) return missing_field(key);
  return read_number(*value);
}

Result<double> number_or(Object object, std::string_view key, double fallback) {
  auto value = find(object, key);
  if (!value) return fallback;
  return read_number(*value);
}

Result<std::optional<std::string>> optional_text(Object object, std::string_view key) {
  auto value = find(object, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  TRY_ASSIGN(text, read_text(*value));
  return std::optional<std::string>{std::move(text)};
}

Result<std::optional<double>> optional_number(Object object, std::string_view key) {
  auto value = find(object, key);
  if (!value || value->is_null()) return std::optional<double>{};
  TRY_ASSIGN(number, read_number(*value));
  return std::optional<double>{number};
}

}  // namespace tarnvelle::json
