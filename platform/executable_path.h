#pragma once
// Where the running program lives, as the scheme registration needs it. Each platform
// asks its own system (the Linux process table, the Windows module file name).

#include <string>

namespace tarnvelle {

// The full path of the running executable; empty when the system cannot tell.
std::string running_executable_path();

}  // namespace tarnvelle
