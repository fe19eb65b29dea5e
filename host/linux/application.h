#pragma once
// The desktop application's start: single-instance guard, deep links, opener, command
// table, the application description and the event loop, in that order.

#include "base/result.h"

namespace tarnvelle {

// Runs the application; gives the process's exit status, or the failure that stopped the
// start (the caller prints it). The caller ends the process with std::_Exit: worker tasks
// that still wait on the network must not keep a closed application alive.
Result<int> run_application(int argc, char** argv);

}  // namespace tarnvelle
