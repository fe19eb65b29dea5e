#pragma once
// Small outgoing HTTP(S) requests of the service (the sign-in provider's discovery document,
// keys and token endpoint): certificates checked, no redirects followed, bounded in time and
// size.

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tarnvelle::server {

struct FetchReply {
  long status = 0;
  std::string body;
};

Result<FetchReply> http_get(const std::string& url);
// POSTs the fields as application/x-www-form-urlencoded.
Result<FetchReply> http_post_form(const std::string& url,
                                  const std::vector<std::pair<std::string, std::string>>& fields);

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~.
std::string url_encode(std::string_view text);

}  // namespace tarnvelle::server
