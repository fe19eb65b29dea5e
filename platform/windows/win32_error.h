#pragma once
// Win32 error codes become the system's own message text, the one failure text the user sees.

#include <windows.h>

#include <string>

#include "base/result.h"

namespace tarnvelle::win32 {

// The system's message for `code` (from its message table, UTF-8, without the line break
// at its end); "Windows error N" when the system has no text for it.
std::string error_text(DWORD code);
// The same from the message table of `module` first (WinHTTP keeps its texts in its own
// DLL), then the system's.
std::string error_text(DWORD code, HMODULE module);

// A failure carrying the text of `code`.
Failure fail_with(DWORD code);
// A failure carrying the text of the calling thread's last error.
Failure fail_with_last_error();

}  // namespace tarnvelle::win32
