/*
 * Holds pure decisions that send_http applies on each exchange: whether a token may go into a
 * header, what to do with a redirect, how an origin is spelled for comparison and failure text,
 * and whether plain http is allowed. None of them keeps state, so callers may use them in any
 * order.
 */
#include "api_client/http_exchange_rules.h"

namespace tarnvelle {

std::string reply_too_large_text(std::size_t limit) {
  constexpr std::size_t kMiB = 1u << 20;
  // Whole mebibytes print as MiB: 256 << 20 gives "256 MiB". 1000 gives "1000 bytes", as do 0 and
  // 1572864, which is not whole.
  const std::string size = limit >= kMiB && limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                                                              : std::to_string(limit) + " bytes";
  return "The service's reply is larger than " + size + "; it was not read.";
}

bool breaks_header(std::string_view value) {
  // The view has explicit length 3 so that the NUL is part of the set. A plain literal would end
  // the set before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool resends_method_and_body(long status) { return status == 307 || status == 308; }

RedirectStep redirect_step(long status, bool has_body, bool same_origin) {
  if (!resends_method_and_body(status)) {
    // 301 to 303 without a body give Follow. 300, 304, or a body give Answer; same_origin is not
    // consulted.
    return !has_body && status >= 301 && status <= 303 ? RedirectStep::Follow : RedirectStep::Answer;
  }
  // For example, 307 with a body to another origin gives Refuse, and 307 without a body gives
  // Follow wherever it points.
  return has_body && !same_origin ? RedirectStep::Refuse : RedirectStep::Follow;
}

std::string redirect_leaves_origin_text(std::string_view origin) {
  return "The service redirected the request to another address (" + std::string(origin) +
         "); it was not sent there.";
}

std::string origin_text(std::string_view scheme, std::string_view host, long port) {
  std::string text;
  // Lower-cases ASCII letters only, without locale, so "LocalHost" and "localhost" compare equal.
  for (char c : scheme) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  text += "://";
  for (char c : host) text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text + ":" + std::to_string(port);
}

bool allows_plain_http(const ServiceSettings& settings) {
  return settings.base_url.rfind("http://", 0) == 0 && is_loopback_host(host_of(settings.base_url));
}

}  // namespace tarnvelle
