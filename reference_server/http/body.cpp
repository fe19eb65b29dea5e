#include "reference_server/http/body.h"

namespace tarnvelle::server {

Result<json::Object> parse_object_body(simdjson::dom::parser& parser, std::string_view body) {
  auto root = json::parse(parser, body);
  if (!root) return fail("The request body is not valid JSON.");
  json::Object object;
  if (root->get_object().get(object)) return fail("The request body must be a JSON object.");
  return object;
}

}  // namespace tarnvelle::server
