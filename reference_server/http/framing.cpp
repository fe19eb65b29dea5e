#include "reference_server/http/framing.h"

#include <algorithm>
#include <cctype>

namespace tarnvelle::server {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token characters; anything else in a header name (a space before the colon
// above all) makes intermediaries disagree about the header.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A header value holds visible characters, spaces and tabs only: a carriage return, line
// feed or NUL in it is a line end some reader took and another did not (a header that hid
// a Content-Length there could smuggle its body as a request).
bool is_field_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> framing_fault(std::string_view http_version, const HeaderList& headers) {
  int lengths = 0, encodings = 0;
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return "A header name is not valid.";
    if (!is_field_value(value)) return "A header value holds a control character.";
    if (same_name(name, "Content-Length")) {
      ++lengths;
      if (!all_digits(value)) return "The Content-Length header is not a plain number.";
    } else if (same_name(name, "Transfer-Encoding")) {
      ++encodings;
      if (!same_name(value, "chunked")) return "Only the chunked transfer coding is accepted.";
    }
  }
  if (lengths > 1) return "The request has more than one Content-Length header.";
  if (encodings > 1) return "The request has more than one Transfer-Encoding header.";
  if (lengths > 0 && encodings > 0) return "The request has both Content-Length and Transfer-Encoding.";
  if (encodings > 0 && http_version != "HTTP/1.1") return "Transfer-Encoding needs HTTP/1.1.";
  return std::nullopt;
}

}  // namespace tarnvelle::server
