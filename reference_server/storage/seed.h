#pragma once
// The demo account: brokerages, holdings in several markets and currencies, cash, a year
// of transactions and the day states between them, so a first run shows a full workspace.

#include <string>

#include "base/result.h"
#include "reference_server/api.h"

namespace tarnvelle::server {

inline constexpr const char* kDemoEmail = "demo@tarnvelle.local";

// Creates the account once; later calls leave an existing one alone. Gives its address.
Result<std::string> seed_demo(Api& api);

}  // namespace tarnvelle::server
