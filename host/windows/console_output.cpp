/*
 * Sends the program's few texts to standard output or standard error when one is attached. A
 * console gets UTF-16 through WriteConsoleW, while a pipe or file gets the UTF-8 bytes. A start-up
 * failure falls back to a message box when standard error is missing.
 */
#include "host/windows/console_output.h"

#include <string>

#include "host/shell/app_identity.h"
#include "platform/windows/wide_text.h"

namespace tarnvelle::win32 {

bool has_standard_stream(DWORD which) {
  HANDLE stream = GetStdHandle(which);
  // A process started without a console may have a null or invalid handle. FILE_TYPE_UNKNOWN is
  // refused as well.
  if (!stream || stream == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(stream);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

bool write_standard_stream(DWORD which, std::string_view text) {
  if (!has_standard_stream(which)) return false;
  HANDLE stream = GetStdHandle(which);
  const std::string line = std::string(text) + "\r\n";
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a real console, so a character device that is not a console
  // goes down the WriteFile path.
  if (GetFileType(stream) == FILE_TYPE_CHAR && GetConsoleMode(stream, &mode)) {
    // A console shows UTF-16 whatever its code page.
    Result<std::wstring> wide = to_utf16(line);
    if (!wide) return false;
    DWORD written = 0;
    return WriteConsoleW(stream, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
  }
  // Pipes and files get UTF-8.
  DWORD written = 0;
  // A short write counts as a failure.
  return WriteFile(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

void report_startup_failure(std::string_view text) {
  if (write_standard_stream(STD_ERROR_HANDLE, text)) return;
  Result<std::wstring> wide = to_utf16(text);
  Result<std::wstring> title = to_utf16(kProductName);
  // Fixed texts are used when conversion to UTF-16 fails.
  MessageBoxW(nullptr, wide ? wide->c_str() : L"Tarnvelle could not start.", title ? title->c_str() : L"Tarnvelle",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tarnvelle::win32
