#include "base/json_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>

namespace tarnvelle::json {

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// End of the run of `text` from `from` on that needs no escaping. Eight bytes are tested
// at a time: most texts have nothing to escape.
std::size_t plain_run_end(std::string_view text, std::size_t from) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t special = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) |
                                  ((backslash - ones) & ~backslash);
    if (special & highs) break;
  }
  while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain_end = plain_run_end(text, at);
    out.append(text.data() + at, plain_end - at);
    if (plain_end == text.size()) break;
    auto c = static_cast<unsigned char>(text[plain_end]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
    at = plain_end + 1;
  }
  out.push_back('"');
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 32 bytes always hold the shortest form of a double
  return std::string(buffer, end);
}

bool Writer::take_comma() {
  if (after_key_) {
    after_key_ = false;
    return false;
  }
  bool comma = need_comma_;
  need_comma_ = true;
  return comma;
}

// Short texts without escapes (every field name, most values) go out in one append.
void Writer::put_text(bool comma, std::string_view text, bool colon) {
  constexpr std::size_t short_text = 48;
  if (text.size() <= short_text && plain_run_end(text, 0) == text.size()) {
    char buffer[short_text + 4];
    std::size_t n = 0;
    if (comma) buffer[n++] = ',';
    buffer[n++] = '"';
    std::memcpy(buffer + n, text.data(), text.size());
    n += text.size();
    buffer[n++] = '"';
    if (colon) buffer[n++] = ':';
    out_.append(buffer, n);
    return;
  }
  if (comma) out_.push_back(',');
  append_quoted(out_, text);
  if (colon) out_.push_back(':');
}

Writer& Writer::begin_object() {
  if (take_comma()) out_.push_back(',');
  out_.push_back('{');
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
  return *this;
}

Writer& Writer::begin_array() {
  if (take_comma()) out_.push_back(',');
  out_.push_back('[');
  need_comma_ = false;
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view name) {
  put_text(take_comma(), name, true);
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  put_text(take_comma(), text, false);
  return *this;
}

Writer& Writer::number(double value) {
  char buffer[40];
  std::size_t n = 0;
  if (take_comma()) buffer[n++] = ',';
  if (!std::isfinite(value)) {
    std::memcpy(buffer + n, "null", 4);
    out_.append(buffer, n + 4);
    return *this;
  }
  auto [end, ec] = std::to_chars(buffer + n, buffer + sizeof buffer, value);
  (void)ec;  // 32 bytes always hold the shortest form of a double
  out_.append(buffer, end);
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  char buffer[24];
  std::size_t n = 0;
  if (take_comma()) buffer[n++] = ',';
  auto [end, ec] = std::to_chars(buffer + n, buffer + sizeof buffer, value);
  (void)ec;
  out_.append(buffer, end);
  return *this;
}

Writer& Writer::boolean(bool value) {
  if (take_comma()) out_.push_back(',');
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  if (take_comma()) out_.push_back(',');
  out_ += "null";
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  if (take_comma()) out_.push_back(',');
  out_ += json_text;
  return *this;
}

}  // namespace tarnvelle::json
