#pragma once
// The one way the host talks to the portfolio service: base URL + path, an optional bearer
// token and an optional JSON body, the reply read whole and turned into a value or the
// failure text the user sees.

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>

#include "analytics/records.h"
#include "base/result.h"
#include "api_client/service_settings.h"

namespace tarnvelle {

enum class HttpMethod { Get, Post, Put };

struct ApiRequest {
  HttpMethod method = HttpMethod::Get;
  std::string path;                  // begins with "/", query values already encoded
  std::optional<std::string> token;  // sent as "Bearer <token>" whenever present, even empty
  std::optional<std::string> body;   // compact JSON text, sent as application/json
};

// The final status and the whole body of a reply that arrived.
struct HttpReply {
  long status = 0;
  std::string body;
};

// The room a backend reserves after a body of known length: the JSON reader reads the body
// where it lies, and simdjson reads up to this far past its end.
inline constexpr std::size_t kReplyBodyPadding = simdjson::SIMDJSON_PADDING;

// Sends one request on a fresh connection. Fails only with transport texts. The body is read
// into one buffer, reserved whole (with kReplyBodyPadding) when its length is declared.
Result<HttpReply> send_http(const ServiceSettings& settings, const ApiRequest& request);

// A reply as a free JSON value: its text unchanged ("null" for an empty success body). The
// body is checked where it lies and handed on as the same buffer, never copied (a body
// without room for the padding is moved once into a buffer with it).
Result<std::string> read_json_reply(HttpReply&& reply);
// A reply read strictly as an AuthSession (unknown members dropped).
Result<AuthSession> read_session_reply(HttpReply&& reply);
// The failure text of a reply whose status is outside 200-299.
std::string failure_text_of(const HttpReply& reply);

// send_http followed by the matching reader.
Result<std::string> api_request(const ServiceSettings& settings, const ApiRequest& request);
Result<AuthSession> api_request_session(const ServiceSettings& settings, const ApiRequest& request);

}  // namespace tarnvelle
