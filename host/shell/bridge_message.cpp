/*
 * Parses one bridge message into a command name and its argument object, re-serialized as JSON
 * text. Any other shape is refused with one fixed failure text.
 */
#include "host/shell/bridge_message.h"

#include "base/json_reader.h"

namespace tarnvelle {

namespace {

Failure malformed() {
  return fail(R"(The bridge message must be {"cmd": name, "args": object}.)");
}

}  // namespace

Result<BridgeCall> read_bridge_message(std::string_view message) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, message);
  if (!root || !root->is_object()) return malformed();
  auto command = json::member(*root, "cmd");
  if (!command || !command->is_string()) return malformed();
  // The arguments default to "{}", so an absent or null "args" member gives an empty object.
  BridgeCall call{std::string(command->get_string().value()), "{}"};
  if (auto arguments = json::member(*root, "args"); arguments && !arguments->is_null()) {
    if (!arguments->is_object()) return malformed();
    call.arguments_json = json::to_text(*arguments);
  }
  return call;
}

}  // namespace tarnvelle
