// Turning a reply that arrived into a value or the user's failure text (no I/O).
#include "api_client/api_request.h"

namespace tarnvelle {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

std::string failure_text_of(const HttpReply& reply) {
  simdjson::dom::parser parser;
  if (auto parsed = json::parse(parser, reply.body)) {
    if (auto error = json::member(*parsed, "error"); error && error->is_string()) {
      return std::string(std::string_view(error->get_string().value_unsafe()));
    }
  }
  return "Tarnvelle API request failed (HTTP " + std::to_string(reply.status) + ").";
}

Result<std::string> read_json_reply(const HttpReply& reply) {
  if (!is_success(reply.status)) return fail(failure_text_of(reply));
  if (reply.body.empty()) return std::string("null");
  simdjson::dom::parser parser;
  TRY_ASSIGN(parsed, json::parse(parser, reply.body));
  (void)parsed;
  return reply.body;
}

Result<AuthSession> read_session_reply(const HttpReply& reply) {
  if (!is_success(reply.status)) return fail(failure_text_of(reply));
  simdjson::dom::parser parser;
  TRY_ASSIGN(parsed, json::parse(parser, reply.body.empty() ? std::string_view("null")
                                                           : std::string_view(reply.body)));
  return read_auth_session(parsed);
}

Result<std::string> api_request(const ServiceSettings& settings, const ApiRequest& request) {
  TRY_ASSIGN(reply, send_http(settings, request));
  return read_json_reply(reply);
}

Result<AuthSession> api_request_session(const ServiceSettings& settings, const ApiRequest& request) {
  TRY_ASSIGN(reply, send_http(settings, request));
  return read_session_reply(reply);
}

}  // namespace tarnvelle
