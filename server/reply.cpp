/*
 * Builds the Reply values the endpoints return: JSON bodies, {"error": text} failure bodies, a 500
 * that logs its detail, and an empty 204.
 */
#include "server/reply.h"

#include <cstdio>

#include "analytics/json_writer.h"

namespace tarnvelle::server {

Reply json_reply(std::string body, int status) { return Reply{status, std::move(body), "application/json", {}}; }

Reply error_reply(int status, std::string_view text) {
  json::Writer out;
  out.begin_object().key("error").string(text).end_object();
  return Reply{status, out.take(), "application/json", {}};
}

Reply internal_error(std::string_view detail) {
  // The detail goes only to stderr; the client always gets the same generic text.
  std::fprintf(stderr, "tarnvelle-server: %.*s\n", static_cast<int>(detail.size()), detail.data());
  return error_reply(500, "The service could not complete the request. Try again later.");
}

Reply no_content() { return Reply{204, "", "application/json", {}}; }

}  // namespace tarnvelle::server
