/*
 * Reads environment variables through the wide call, growing the buffer until the value fits, and
 * tests readability by opening the file for reading.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle {

std::optional<std::string> environment_value(const std::string& name) {
  auto wide_name = win32::to_utf16(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    // Clearing the last error lets a zero length be told apart: variable not found versus set but
    // empty.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, but empty
    }
    // A length below the buffer size counts the characters copied, without the closing zero;
    // otherwise it is the size needed.
    if (length < value.size()) {
      value.resize(length);
      auto text = win32::to_utf8(value);
      return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    value.resize(length);  // the size needed, with its closing zero
  }
}

bool is_readable_file(const std::string& path) {
  auto wide = win32::to_utf16(path);
  if (!wide) return false;
  win32::OwnedHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.get() != INVALID_HANDLE_VALUE && file.get() != nullptr;
}

}  // namespace tarnvelle
