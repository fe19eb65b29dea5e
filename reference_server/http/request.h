#pragma once
// A request as the routes see it, whatever HTTP layer received it: the method, the target as
// sent (path and raw query), the headers, the body and the client's address.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvelle::server {

struct Request {
  std::string method;
  std::string target;  // "/v1/market/stock?symbol=AAPL&market=US", not decoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string client_address;  // the peer's IP address

  // The first header of this name (compared without regard to case), or empty.
  std::string header(std::string_view name) const;
};

}  // namespace tarnvelle::server
