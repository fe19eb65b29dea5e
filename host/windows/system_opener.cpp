/*
 * Checks the address against the allow-list before anything else, then asks the shell to open it
 * with the `open` verb. On failure, the error text includes the system's own message.
 */
#include "host/windows/system_opener.h"

#include <windows.h>
#include <shellapi.h>

#include "host/shell/addresses.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

Result<void> open_with_default_handler(std::string_view address) {
  TRY_VOID(check_openable_address(address));
  TRY_ASSIGN(wide, to_utf16(address));
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // SEE_MASK_NOASYNC makes the call finish before it returns. SEE_MASK_FLAG_NO_UI stops error
  // dialogs, so a failure comes back as text instead. SEE_MASK_NOCLOSEPROCESS asks for the started
  // process's handle.
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  execute.lpVerb = L"open";
  execute.lpFile = wide.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&execute)) {
    return fail("The address could not be opened: " + error_text(GetLastError()));
  }
  OwnedHandle started(execute.hProcess);  // not waited for; only released
  return {};
}

}  // namespace tarnvelle::win32
