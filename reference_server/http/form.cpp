/*
 * Turns form-encoded text into a name-to-value map. parse_form splits on "&" and "=" and hands
 * each side to decode, which makes "+" and %XX into bytes and then requires valid UTF-8; any
 * refusal ends the whole parse.
 */
#include "reference_server/http/form.h"

namespace tarnvelle::server {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Leads E0, ED, F0 and F4 narrow the second byte's range, which excludes overlong forms,
    // surrogates and code points above U+10FFFF; for example E0 80 80 fails because 0x80 < 0xa0.
    unsigned low = 0x80, high = 0xbf;  // allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead == 0xe0) length = 3, low = 0xa0;
    else if (lead >= 0xe1 && lead <= 0xec) length = 3;
    else if (lead == 0xed) length = 3, high = 0x9f;  // no UTF-16 surrogates
    else if (lead >= 0xee && lead <= 0xef) length = 3;
    else if (lead == 0xf0) length = 4, low = 0x90;
    else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
    else if (lead == 0xf4) length = 4, high = 0x8f;  // nothing above U+10FFFF
    else return false;
    // Checked before any continuation byte is read, so a sequence cut off at the end is refused
    // rather than read past.
    if (i + length > text.size()) return false;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xbf) return false;
    }
    i += length;
  }
  return true;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits need i + 2 < size, that is, two bytes after the "%"; "%4" or a trailing "%"
      // gives -1 and is refused.
      const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return fail("The request address or form is not encoded correctly.");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  // The check runs on the decoded bytes, so "%FF" is refused even though its text is plain ASCII.
  if (!is_valid_utf8(out)) return fail(std::string(kNotUtf8));
  return out;
}

}  // namespace

Result<std::map<std::string, std::string>> parse_form(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pairs from "&&" or a leading or trailing "&" are skipped.
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    TRY_ASSIGN(name, decode(pair.substr(0, eq)));
    // A pair with no "=" decodes its whole text as the name and gets an empty value.
    TRY_ASSIGN(value, decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1)));
    values.emplace(std::move(name), std::move(value));
  }
  return values;
}

}  // namespace tarnvelle::server
