/*
 * Resolves the /proc/self/exe link to a canonical path, returning empty on any error.
 */
#include "platform/executable_path.h"

#include <filesystem>

namespace tarnvelle {

std::string running_executable_path() {
  std::error_code error;
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace tarnvelle
