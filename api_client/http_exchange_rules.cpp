#include "api_client/http_exchange_rules.h"

namespace tarnvelle {

std::string reply_too_large_text(std::size_t limit) {
  constexpr std::size_t kMiB = 1u << 20;
  const std::string size = limit >= kMiB && limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                                                              : std::to_string(limit) + " bytes";
  return "The service's reply is larger than " + size + "; it was not read.";
}

bool breaks_header(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool resends_method_and_body(long status) { return status == 307 || status == 308; }

bool follows_redirect(long status, bool has_body) {
  if (resends_method_and_body(status)) return true;
  return !has_body && status >= 301 && status <= 303;
}

bool allows_plain_http(const ServiceSettings& settings) {
  return settings.base_url.rfind("http://", 0) == 0 && is_loopback_host(host_of(settings.base_url));
}

}  // namespace tarnvelle
