// Turning a reply that arrived into a value or the user's failure text (no I/O).
#include "api_client/api_request.h"

namespace tarnvelle {

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// Parses `text` where it lies, first giving it room for simdjson's padding if it has none.
// Only a number no 64-bit integer holds takes json::parse's way, which rewrites a copy.
Result<json::Element> parse_in_place(simdjson::dom::parser& parser, std::string& text) {
  if (text.capacity() - text.size() < kReplyBodyPadding) text.reserve(text.size() + kReplyBodyPadding);
  json::Element root;
  const auto error = parser.parse(simdjson::padded_string_view(text.data(), text.size(), text.capacity()))
                         .get(root);
  if (error == simdjson::NUMBER_ERROR) return json::parse(parser, text);
  if (error) return fail(std::string(simdjson::error_message(error)));
  return root;
}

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

Result<std::string> read_json_reply(HttpReply&& reply) {
  if (!is_success(reply.status)) return fail(failure_text_of(reply));
  if (reply.body.empty()) return std::string("null");
  {
    simdjson::dom::parser parser;
    TRY_ASSIGN(parsed, parse_in_place(parser, reply.body));
    (void)parsed;
  }  // the parser's document is let go before the text is handed on
  return std::move(reply.body);
}

Result<AuthSession> read_session_reply(HttpReply&& reply) {
  if (!is_success(reply.status)) return fail(failure_text_of(reply));
  if (reply.body.empty()) reply.body = "null";
  simdjson::dom::parser parser;
  TRY_ASSIGN(parsed, parse_in_place(parser, reply.body));
  return read_auth_session(parsed);
}

Result<std::string> api_request(const ServiceSettings& settings, const ApiRequest& request) {
  TRY_ASSIGN(reply, send_http(settings, request));
  return read_json_reply(std::move(reply));
}

Result<AuthSession> api_request_session(const ServiceSettings& settings, const ApiRequest& request) {
  TRY_ASSIGN(reply, send_http(settings, request));
  return read_session_reply(std::move(reply));
}

}  // namespace tarnvelle
