#pragma once
// The desktop application's start: single-instance guard, deep links, opener, command
// table, the application description and the event loop, in that order.

#include "analytics/result.h"

namespace tarnvelle {

// Runs the application; gives the process's exit status, or the failure that stopped the
// start (the caller prints it).
Result<int> run_application(int argc, char** argv);

}  // namespace tarnvelle
