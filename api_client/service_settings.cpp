/*
 * Checks and splits the service base URL. validate_service_settings refuses, in order, a missing
 * "://", a scheme other than https or http, any path, query or fragment, user info, a bad host, a
 * bad port, http to a host that is not loopback, and an unreadable CA file. It reuses host_in and
 * is_loopback_host, which host_of and origin_of also use. service_settings_from_environment picks
 * the URL from the environment or the build and always passes it through the same validation.
 */
#include "api_client/service_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/environment.h"

namespace tarnvelle {

namespace {

constexpr std::string_view kSettingName = "TARNVELLE_API_BASE_URL";

// The value itself is not repeated: it could carry user info that must not be shown.
Failure unusable(std::string_view why) {
  return fail("The service base URL (" + std::string(kSettingName) + ") is not usable: " +
              std::string(why));
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  bool first_is_127 = false;
  // The loop runs while start <= size, so the empty part after a final dot ("127.0.0.") is still
  // examined and fails all_digits.
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (!all_digits(part) || part.size() > 3) return false;
    int value = std::atoi(std::string(part).c_str());
    if (value > 255) return false;
    if (parts == 0) first_is_127 = value == 127;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first_is_127;
}

bool valid_host_character(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

bool valid_bracketed_ipv6(std::string_view host) {
  // Only the characters inside the brackets are checked, not the address's structure; the size of
  // at least 4 refuses "[]" and "[:]".
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  std::string_view inner = host.substr(1, host.size() - 2);
  return std::all_of(inner.begin(), inner.end(),
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The authority part: everything after "://".
std::string_view authority_of(std::string_view base_url) {
  auto scheme_end = base_url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = base_url.substr(scheme_end + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::string_view host_in(std::string_view authority) {
  // A bracketed host keeps its brackets, so "[::1]:8787" gives "[::1]"; an unclosed bracket
  // returns the whole authority, which then fails validation.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  std::string name = lower(host);
  // Exact names only after lowering, so "LOCALHOST" passes and "localhost.evil.example" does not.
  return name == "localhost" || name == "[::1]" || is_loopback_ipv4(name);
}

std::string host_of(const std::string& base_url) {
  return std::string(host_in(authority_of(base_url)));
}

std::string origin_of(const std::string& base_url) {
  auto scheme_end = base_url.find("://");
  if (scheme_end == std::string::npos) return base_url;
  return base_url.substr(0, scheme_end + 3) + std::string(authority_of(base_url));
}

Result<ServiceSettings> validate_service_settings(std::string base_url, std::string ca_file) {
  auto scheme_end = base_url.find("://");
  if (scheme_end == std::string::npos) {
    return unusable("it must be an absolute https:// address.");
  }
  const std::string scheme = base_url.substr(0, scheme_end);
  if (scheme != "https" && scheme != "http") {
    return unusable("it must be an https:// address (http:// only for a loopback host).");
  }
  const std::string_view rest = std::string_view(base_url).substr(scheme_end + 3);
  // Any of these characters after the scheme is refused, including a lone trailing slash.
  if (rest.find_first_of("/?#") != std::string_view::npos) {
    return unusable("it must be an origin without path, query, fragment or trailing slash.");
  }
  if (rest.find('@') != std::string_view::npos) {
    return unusable("it must not carry user information.");
  }
  const std::string_view host = host_in(rest);
  const bool ipv6 = !host.empty() && host.front() == '[';
  if (host.empty() || (ipv6 ? !valid_bracketed_ipv6(host)
                            : !std::all_of(host.begin(), host.end(), valid_host_character))) {
    return unusable("it has no valid host name.");
  }
  const std::string_view after_host = rest.substr(host.size());
  if (!after_host.empty()) {
    std::string_view port = after_host.substr(1);
    // The length limit of 5 comes before atoi, so a long digit run cannot overflow; "65536" and
    // "0" fall outside the range and "12a" fails all_digits.
    if (after_host.front() != ':' || !all_digits(port) || port.size() > 5 ||
        std::atoi(std::string(port).c_str()) < 1 || std::atoi(std::string(port).c_str()) > 65535) {
      return unusable("its port must be a number from 1 to 65535.");
    }
  }
  if (scheme == "http" && !is_loopback_host(host)) {
    return unusable("http:// is accepted only for a loopback host; use https://.");
  }
  if (!ca_file.empty() && !is_readable_file(ca_file)) {
    return fail("The extra CA file (TARNVELLE_CA_FILE) cannot be read.");
  }
  // The accepted strings are stored exactly as given, without lowering or other rewriting.
  return ServiceSettings{std::move(base_url), std::move(ca_file)};
}

Result<ServiceSettings> service_settings_from_environment() {
  const auto base_url = environment_value("TARNVELLE_API_BASE_URL");
  const auto ca_file = environment_value("TARNVELLE_CA_FILE");
  // An unset or empty environment value falls back to the build's own TARNVELLE_API_BASE_URL; an
  // unset CA file becomes empty, meaning the system store only.
  return validate_service_settings(base_url && !base_url->empty() ? *base_url : TARNVELLE_API_BASE_URL,
                                   ca_file.value_or(""));
}

}  // namespace tarnvelle
