#pragma once
// One message of the page's bridge: {"cmd": name, "args": {...}} as JSON text.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle {

struct BridgeCall {
  std::string command;
  std::string arguments_json;  // the argument object; "{}" when absent or null
};

Result<BridgeCall> read_bridge_message(std::string_view message);

}  // namespace tarnvelle
