#pragma once
// Where the program's few texts go: standard output and standard error when the process
// has them (a console, a pipe or a file, as when a test or a script starts it), a message
// box for a start-up failure otherwise (started from the Start menu or the browser).

#include <windows.h>

#include <string_view>

namespace tarnvelle::win32 {

// True when the standard handle `which` (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE) leads to a
// console, a pipe or a file.
bool has_standard_stream(DWORD which);

// Writes `text` and a line break; false when there is no such stream or it fails.
bool write_standard_stream(DWORD which, std::string_view text);

// A start-up failure: to standard error, or else in a message box.
void report_startup_failure(std::string_view text);

}  // namespace tarnvelle::win32
