#pragma once
// The rules every HTTP backend applies to an exchange with the portfolio service: what may
// go into a header, which redirects are followed and how many, which schemes are allowed.

#include <cstddef>
#include <string>
#include <string_view>

#include "api_client/service_settings.h"

namespace tarnvelle {

// Redirects followed within one request before it fails.
inline constexpr long kRedirectLimit = 10;

// The text of a refused token: its value would end the header and start headers of its own.
inline constexpr std::string_view kTokenBreaksHeaderText =
    "The session token cannot be sent: it contains a line break or a NUL character.";

// The failure text of a reply body longer than `limit` bytes.
std::string reply_too_large_text(std::size_t limit);

// A header value ends at a line break (and C strings at a NUL).
bool breaks_header(std::string_view value);

// 307 and 308 send the same method and body again; the other redirects would turn a save
// into a GET or drop its body, so a request with a body follows only these two.
bool resends_method_and_body(long status);

// What a request does with a redirect (one with a Location).
enum class RedirectStep {
  Follow,  // to the new address
  Answer,  // the redirect's status is the reply
  Refuse,  // fails with redirect_leaves_origin_text
};

// A request without a body follows 301-303, 307 and 308 anywhere (the token only within the
// service's origin). One with a body follows only 307 and 308, as they send it again, and
// only within the service's origin: the body (an e-mail address and sign-in code, a PKCE
// verifier, a portfolio) is meant for the service alone, like the token. `same_origin` is
// whether the new address has the scheme, host and port of the one the request began at.
RedirectStep redirect_step(long status, bool has_body, bool same_origin);

// The failure text of a refused redirect; `origin` is "scheme://host:port" of the new address.
std::string redirect_leaves_origin_text(std::string_view origin);

// "scheme://host:port" with the scheme and host in lower case.
std::string origin_text(std::string_view scheme, std::string_view host, long port);

// Plain http only when the base URL itself is http on a loopback host; https always.
bool allows_plain_http(const ServiceSettings& settings);

}  // namespace tarnvelle
