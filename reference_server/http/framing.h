#pragma once
// Checks of a request's message framing, before any of its body is read. A request whose
// length two parties could read differently (duplicate or signed Content-Length, both
// Content-Length and Transfer-Encoding, a header name with spaces, a carriage return, line
// feed or NUL inside a header) is refused, so no body bytes can be taken for a second request.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvelle::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The reason the framing is refused, or nothing when it is sound.
std::optional<std::string> framing_fault(std::string_view http_version, const HeaderList& headers);

}  // namespace tarnvelle::server
