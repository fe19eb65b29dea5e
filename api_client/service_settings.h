#pragma once
// Where the portfolio service is: one base URL shared by the request core, the
// interface's sign-in start address and the window's content policy.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle {

struct ServiceSettings {
  std::string base_url;  // scheme://host[:port], no path, no trailing slash
  std::string ca_file;   // extra trusted CA certificates (PEM), empty for the system store
  // The largest reply body read; a longer one fails instead of filling the memory. Ten
  // times the largest portfolio a person keeps, with its history.
  std::size_t max_reply_bytes = 256u << 20;
};

// The build's base URL, or TARNVELLE_API_BASE_URL from the environment when set; an extra
// CA file from TARNVELLE_CA_FILE. Fails with a clear text when the URL is not usable.
Result<ServiceSettings> service_settings_from_environment();

// Checks a base URL and an optional CA file: https everywhere, http only for loopback
// hosts, no user info, path, query, fragment or trailing slash; the CA file readable.
Result<ServiceSettings> validate_service_settings(std::string base_url, std::string ca_file);

// 127.0.0.0/8, [::1] and localhost.
bool is_loopback_host(std::string_view host);

// The host of a validated base URL ("127.0.0.1", "[::1]", "example.com").
std::string host_of(const std::string& base_url);

// "scheme://host[:port]" of a base URL (for the content policy).
std::string origin_of(const std::string& base_url);

}  // namespace tarnvelle
