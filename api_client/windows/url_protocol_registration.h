#pragma once
// Registers this program as the per-user handler of a URL scheme: the keys under
// HKEY_CURRENT_USER\Software\Classes\<scheme> that make Windows start the executable
// with the whole address as its only argument. Written anew at every call.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarnvelle {

// One registry value: the key below the classes root, the value name ("" is the key's
// default value) and its text.
struct RegistryText {
  std::string key;
  std::string name;
  std::string data;
  bool operator==(const RegistryText&) const = default;
};

// The values that make `executable` the handler of `scheme`, in the order they are written.
std::vector<RegistryText> url_protocol_values(std::string_view scheme, std::string_view application_id,
                                              std::string_view executable);

// Writes the values under `root`\`classes_key` (HKCU\Software\Classes for the
// application; tests use a folder of their own). Fails with the registry's error text.
Result<void> register_url_protocol(std::string_view scheme, std::string_view application_id,
                                   std::string_view executable, HKEY root = HKEY_CURRENT_USER,
                                   std::string_view classes_key = "Software\\Classes");

}  // namespace tarnvelle
