#pragma once
// The service's address table: which method and path reach which endpoint, which of them
// need a signed-in user, and how queries and forms are read. Any HTTP layer hands a Request
// to dispatch() and sends back the Reply.

#include <optional>
#include <string_view>

#include "reference_server/api.h"
#include "reference_server/http/request.h"

namespace tarnvelle::server {

Reply dispatch(Api& api, const Request& request);

// Whether the route for this method and path needs a signed-in user, so an HTTP layer can
// check the token and choose a body limit before reading the body; nothing when no route
// takes them (dispatch() then answers 404 or 405).
std::optional<bool> needs_sign_in(std::string_view method, std::string_view path);

// The usual text of a failure status that no endpoint worded itself.
std::string default_error_text(int status);

}  // namespace tarnvelle::server
