#pragma once
// What this process was started with: its executable, its arguments and its working
// directory, read through the UTF-16 calls and given as UTF-8.

#include <string>
#include <vector>

#include "base/result.h"

namespace tarnvelle::win32 {

// Full path of the running executable (from the module file name).
Result<std::string> executable_path();
// The command-line arguments after the program name.
Result<std::vector<std::string>> command_line_arguments();
Result<std::string> working_directory();

}  // namespace tarnvelle::win32
