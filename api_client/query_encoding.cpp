/*
 * Turns free text into a query value: trim_unicode_space walks the UTF-8 text one code point at a
 * time through decode_at and keeps the span from the first to the last code point that is not
 * white space, then percent_encode escapes every byte outside the unreserved set.
 */
#include "api_client/query_encoding.h"


namespace tarnvelle {

namespace {

// Code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `at`; malformed bytes decode as themselves (never space).
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; a continuation byte or any other lead gives 0 and is treated as malformed.
  std::size_t expected = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                     : (lead >> 3) == 0x1E ? 4 : 0;
  // A bad lead or a sequence cut off by the end yields U+FFFD over one byte, which is not white
  // space, so "\xFF " trims to "\xFF".
  if (expected == 0 || at + expected > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits; for "\xC2\xA0" it gives 0xC2 & 0x1F = 0x02, then
  // (0x02 << 6) | 0x20 = 0xA0.
  char32_t value = expected == 1 ? lead : lead & (0x3F >> (expected - 1));
  for (std::size_t i = 1; i < expected; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    value = (value << 6) | (next & 0x3F);
  }
  length = expected;
  return value;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space code point
  bool seen_text = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const char32_t c = decode_at(text, at, length);
    if (!is_white_space(c)) {
      if (!seen_text) begin = at;
      seen_text = true;
      end = at + length;
    }
    at += length;
  }
  // Empty or all-space input never sets seen_text and yields an empty string.
  return seen_text ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char raw : text) {
    const auto byte = static_cast<unsigned char>(raw);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += raw;
    } else {
      out += '%';
      // High nibble then low nibble, so '&' (0x26) becomes "%26".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string query_value(std::string_view text) { return percent_encode(trim_unicode_space(text)); }

}  // namespace tarnvelle
