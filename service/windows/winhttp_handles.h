#pragma once
// Owning type for WinHTTP's session, connection and request handles.

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace tarnvelle::win32 {

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

}  // namespace tarnvelle::win32
