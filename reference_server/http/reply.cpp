/*
 * Builds the Reply values that endpoints return: JSON bodies, a JSON error object of the form
 * {"error": text}, an empty 204, and a user-facing reply for internal failures. internal_error
 * logs the full detail to stderr, then picks the status and text from the prefix the detail starts
 * with.
 */
#include "reference_server/http/reply.h"

#include <cstdio>

#include "base/json_writer.h"
#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

Reply json_reply(std::string body, int status) { return Reply{status, std::move(body), "application/json", {}}; }

Reply error_reply(int status, std::string_view text) {
  json::Writer out;
  out.begin_object().key("error").string(text).end_object();
  return Reply{status, out.take(), "application/json", {}};
}

Reply internal_error(std::string_view detail) {
  std::fprintf(stderr, "tarnvelle-server: %.*s\n", static_cast<int>(detail.size()), detail.data());
  // Causes that pass get their own status and text, so the user knows waiting helps.
  if (detail.rfind(kDatabaseBusy, 0) == 0) {
    Reply busy = error_reply(503, "The service is busy. Try again in a moment.");
    // Retry-After is in seconds; a busy database is expected to clear sooner than an unreachable
    // one.
    busy.headers.emplace_back("Retry-After", "2");
    return busy;
  }
  if (detail.rfind(kDatabaseUnreachable, 0) == 0) {
    Reply away = error_reply(503, "The service cannot reach its database. Try again in a moment.");
    away.headers.emplace_back("Retry-After", "5");
    return away;
  }
  if (detail.rfind(kStorageFailed, 0) == 0) {
    return error_reply(507, "The service cannot store data right now (its disk is full or failing). "
                            "Nothing was changed. Try again later.");
  }
  return error_reply(500, "The service could not complete the request. Try again later.");
}

Reply no_content() { return Reply{204, "", "application/json", {}}; }

}  // namespace tarnvelle::server
