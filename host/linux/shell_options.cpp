/*
 * Turns a switch on only when an argument equals it exactly; every other argument is skipped, and
 * debug builds start with devtools already on.
 */
#include "host/linux/shell_options.h"

namespace tarnvelle {

ShellOptions read_shell_options(const std::vector<std::string>& arguments) {
  ShellOptions options;
#ifndef NDEBUG
  options.devtools = true;  // debug builds always have the inspector
#endif
  for (const std::string& argument : arguments) {
    if (argument == "--automation") options.automation = true;
    if (argument == "--devtools") options.devtools = true;
    if (argument == "--gpu") options.gpu = true;
    if (argument == "--version") options.version = true;
  }
  return options;
}

}  // namespace tarnvelle
