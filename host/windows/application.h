#pragma once
// The Win32/WebView2 window shell under the portable start-up order.

#include "base/result.h"

namespace tarnvelle {

// Runs the application with this process's command line; gives the exit status, or the
// failure that stopped the start.
Result<int> run_application();

}  // namespace tarnvelle
