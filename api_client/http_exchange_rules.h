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

// The redirects a request follows: with a body only 307 and 308, without one also 301-303.
bool follows_redirect(long status, bool has_body);

// Plain http only when the base URL itself is http on a loopback host; https always.
bool allows_plain_http(const ServiceSettings& settings);

}  // namespace tarnvelle
