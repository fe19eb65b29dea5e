/*
 * Builds JSON text into a string. append_quoted escapes strings, and non-finite doubles become
 * null. Writer keeps a stack with one "nothing written yet" flag per open array or object to place
 * commas. Callers must pair each begin with its end and write a key before each object member;
 * Writer itself checks neither.
 */
#include "analytics/json_writer.h"

#include <charconv>
#include <cmath>

namespace tarnvelle::json {

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;  // runs without escapes are copied at once
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Other bytes, including every UTF-8 byte of 0x80 and above, are copied as they are.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // The pending unescaped run is flushed before the escape is appended.
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, plain_from, text.size() - plain_from);
  out.push_back('"');
}

std::string format_number(double value) {
  // NaN and infinities have no JSON form, so they are written as null.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // Without a format argument, to_chars writes the shortest text that reads back as the same
  // double.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 32 bytes always hold the shortest form of a double
  return std::string(buffer, end);
}

void Writer::before_value() {
  // A value right after a key gets no comma, since the key already took one.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level the stack is empty, so successive top-level values get no comma between them.
  if (!first_in_scope_.empty()) {
    if (!first_in_scope_.back()) out_.push_back(',');
    first_in_scope_.back() = false;
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  first_in_scope_.push_back(true);
  return *this;
}

Writer& Writer::end_object() {
  // Closing skips before_value, and the pop assumes a matching begin.
  out_.push_back('}');
  first_in_scope_.pop_back();
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  first_in_scope_.push_back(true);
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  first_in_scope_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  return *this;
}

Writer& Writer::number(double value) {
  before_value();
  if (!std::isfinite(value)) {
    out_ += "null";
    return *this;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 32 bytes always hold the shortest form of a double
  out_.append(buffer, end);
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  before_value();
  // 24 bytes hold any int64, sign included.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  out_.append(buffer, end);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

// The text is inserted as given, but it still gets the comma handling of any value.
Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

}  // namespace tarnvelle::json
