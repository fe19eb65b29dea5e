/*
 * Reads environment variables and file readability straight from POSIX calls, passing values
 * through as bytes.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>

namespace tarnvelle {

std::optional<std::string> environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// access checks against the real user and group IDs.
bool is_readable_file(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace tarnvelle
