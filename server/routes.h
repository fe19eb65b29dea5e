#pragma once
// The service's address table: which method and path reach which endpoint, which of them
// need a signed-in user, and how queries and forms are read. Any HTTP layer hands a Request
// to dispatch() and sends back the Reply.

#include "server/api.h"
#include "server/request.h"

namespace tarnvelle::server {

Reply dispatch(Api& api, const Request& request);

// The usual text of a failure status that no endpoint worded itself.
std::string default_error_text(int status);

}  // namespace tarnvelle::server
