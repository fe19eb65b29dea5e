/*
 * Exposes the module file name portably; any failure becomes an empty string.
 */
#include "platform/executable_path.h"

#include "platform/windows/process_info.h"

namespace tarnvelle {

std::string running_executable_path() {
  auto path = win32::executable_path();
  return path ? *path : std::string();
}

}  // namespace tarnvelle
