/*
 * Reads the executable path, arguments and working directory through UTF-16 calls and converts
 * each to UTF-8, failing on a system error or a bad conversion.
 */
#include "platform/windows/process_info.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

Result<std::string> executable_path() {
  // The path may exceed MAX_PATH: grow the buffer until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail_with_last_error();
    // A length equal to the buffer size means the name was cut; a 300-character path in 260 slots
    // retries with 520.
    if (length < path.size()) {
      path.resize(length);
      return to_utf8(path);
    }
    // Sizes go 260, 520, up to 16640, then 33280; a name still cut at 33280 fails.
    if (path.size() >= 32768) return fail("The program's path is too long.");
    path.resize(path.size() * 2);
  }
}

Result<std::vector<std::string>> command_line_arguments() {
  int count = 0;
  LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!argv) return fail_with_last_error();
  std::vector<std::string> arguments;
  // Index 0 is the program name, so it is skipped; one bad conversion fails the whole list.
  for (int index = 1; index < count; ++index) {
    TRY_ASSIGN(argument, to_utf8(argv.get()[index]));
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

Result<std::string> working_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return fail_with_last_error();
  std::wstring directory(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, directory.data());
  if (length == 0 || length >= needed) return fail_with_last_error();
  directory.resize(length);
  return to_utf8(directory);
}

}  // namespace tarnvelle::win32
