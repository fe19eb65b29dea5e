#pragma once
// What the portable code reads from the process's surroundings, each platform asking its
// own system: environment variables as UTF-8 (Windows keeps them in UTF-16, so a
// non-ASCII value needs the wide call), and whether a file can be read.

#include <optional>
#include <string>

namespace tarnvelle {

// The variable's value; nullopt when it is not set.
std::optional<std::string> environment_value(const std::string& name);

// True when `path` names a file this process may open for reading.
bool is_readable_file(const std::string& path);

}  // namespace tarnvelle
