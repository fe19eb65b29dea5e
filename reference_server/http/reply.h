#pragma once
// What an endpoint answers: a status, a body and its type, and any extra headers.
// Failures are a status outside 200-299 with {"error": "<text for the user>"}.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvelle::server {

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply json_reply(std::string body, int status = 200);
Reply error_reply(int status, std::string_view text);
// A storage or other internal failure: logged with its detail, shown to the user plainly.
Reply internal_error(std::string_view detail);
Reply no_content();

}  // namespace tarnvelle::server
