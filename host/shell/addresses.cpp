/*
 * Classifies address strings for the shell. scheme_of reads the leading scheme (a letter, then
 * letters, digits, '+', '-' or '.', up to a colon) and lower-cases it. check_openable_address and
 * deep_link_addresses build on that scheme, while is_app_address compares a fixed prefix. The
 * opener check matches the scheme and the text after its colon against a fixed list and refuses
 * control characters; the deep-link filter keeps kUrlScheme arguments that have "//" and are valid
 * UTF-8, in their order and as written.
 */
#include "host/shell/addresses.h"

#include <simdjson.h>

#include <algorithm>
#include <array>

#include "host/shell/app_identity.h"

namespace tarnvelle {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::string scheme_of(std::string_view address) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (address.empty() || !is_alpha(address.front())) return {};
  std::string scheme;
  for (char c : address) {
    // The first colon ends the scheme. The front was already checked to be a letter, so a scheme
    // found here is never empty.
    if (c == ':') return scheme;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += lower(c);
  }
  // Text with no colon has no scheme, so "https" alone yields empty.
  return {};
}

bool is_app_address(std::string_view address) {
  // The origin must end right there: "tarnvelle-app://app.example/" is another origin.
  if (!address.starts_with(kAppOrigin)) return false;
  std::string_view rest = address.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Result<void> check_openable_address(std::string_view address) {
  // The allowed patterns: http://*, https://*, mailto:*, tel:* (scheme in any case). Web
  // addresses need their "//": "http:foo" or "https:/x" are not web addresses.
  struct Pattern {
    std::string_view scheme;
    std::string_view after_colon;
  };
  static constexpr std::array<Pattern, 4> allowed = {
      Pattern{"http", "//"}, Pattern{"https", "//"}, Pattern{"mailto", ""}, Pattern{"tel", ""}};
  const std::string scheme = scheme_of(address);
  // The text after the scheme's colon. std::min keeps substr in range: with an empty address the
  // scheme is empty and the offset 1 is clipped to 0. For example, "https:/x" gives rest "/x",
  // which lacks "//" and is refused.
  const std::string_view rest = address.substr(std::min(address.size(), scheme.size() + 1));
  const bool listed = !scheme.empty() && std::any_of(allowed.begin(), allowed.end(), [&](const Pattern& p) {
    return p.scheme == scheme && rest.starts_with(p.after_colon);
  });
  if (!listed || has_control_characters(address)) {
    return fail("Only http, https, mailto and tel addresses can be opened outside Tarnvelle.");
  }
  return {};
}

std::vector<std::string> deep_link_addresses(const std::vector<std::string>& arguments) {
  std::vector<std::string> addresses;
  for (const std::string& argument : arguments) {
    if (scheme_of(argument) != kUrlScheme) continue;
    // A matching scheme guarantees the argument has at least kUrlScheme.size()+1 characters, and a
    // length of 2 clips at the end. So "tarnvelle:" yields "" and "tarnvelle:no-slashes" yields
    // "no"; both are skipped.
    if (argument.substr(kUrlScheme.size() + 1, 2) != "//") continue;
    if (!simdjson::validate_utf8(argument.data(), argument.size())) continue;
    addresses.push_back(argument);
  }
  return addresses;
}

}  // namespace tarnvelle
