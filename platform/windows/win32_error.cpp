/*
 * Turns a Win32 error code into readable UTF-8 text. FormatMessageW allocates a wide message, the
 * trailing line breaks and spaces are trimmed, and the rest is converted. When no text comes back
 * or the conversion fails, the result is "Windows error" followed by the decimal code. The
 * fail_with helpers wrap that text in a Failure.
 */
#include "platform/windows/win32_error.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

std::string error_text(DWORD code) { return error_text(code, nullptr); }

std::string error_text(DWORD code, HMODULE module) {
  wchar_t* buffer = nullptr;
  // With a module, FormatMessageW searches that module's message table as well as the system's.
  const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM
                              : FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS,
      module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  // Taking ownership right away means the LocalAlloc'd buffer is freed on every return below.
  LocalMemory<wchar_t> owned(buffer);
  // If no buffer came back, the empty literal stands in so the view never reads through null; a
  // zero length then leads to the fallback text.
  std::wstring_view message(buffer ? buffer : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  if (!message.empty()) {
    auto text = to_utf8(message);
    if (text) return *text;
  }
  return "Windows error " + std::to_string(code);
}

Failure fail_with(DWORD code) { return fail(error_text(code)); }

Failure fail_with_last_error() { return fail_with(GetLastError()); }

}  // namespace tarnvelle::win32
