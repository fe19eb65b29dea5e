// The Tarnvelle desktop application for Windows.
#include <windows.h>

#include <cstdlib>

#include "host/windows/application.h"
#include "host/windows/console_output.h"

int main() {
  // The manifest asks for the same; this covers a copy started without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  tarnvelle::Result<int> status = tarnvelle::run_application();
  if (!status) tarnvelle::win32::report_startup_failure(status.error());
  // No static destruction while worker threads may still run a command.
  std::_Exit(status ? *status : 1);
}
