#pragma once
// Switches of the executable: `--automation` lets WebKitWebDriver drive the window,
// `--devtools` turns on the web inspector in a release build, `--gpu` renders the page
// with the GPU (hardware-accelerated compositing) instead of the CPU, `--version` prints the
// name and version and ends.

#include <string>
#include <vector>

namespace tarnvelle {

struct ShellOptions {
  bool automation = false;
  bool devtools = false;
  bool gpu = false;
  bool version = false;
};

// Other arguments (deep links, toolkit options) are left for the rest of the start.
ShellOptions read_shell_options(const std::vector<std::string>& arguments);

}  // namespace tarnvelle
