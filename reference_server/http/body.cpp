#include "reference_server/http/body.h"

#include <set>

namespace tarnvelle::server {

Result<json::Object> parse_object_body(simdjson::dom::parser& parser, std::string_view body) {
  auto root = json::parse(parser, body);
  if (!root) return fail("The request body is not valid JSON.");
  json::Object object;
  if (root->get_object().get(object)) return fail("The request body must be a JSON object.");
  // A repeated member could be read one way here and another way by whoever checked the
  // body before: refused, as the record readers do.
  std::set<std::string_view> names;
  for (auto member : object) {
    if (!names.insert(member.key).second) return fail("duplicate field `" + std::string(member.key) + "`");
  }
  return object;
}

}  // namespace tarnvelle::server
