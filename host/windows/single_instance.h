#pragma once
// Only one copy of the application runs. The first copy holds a named mutex and a hidden
// message window, all named from the application identifier; a later copy finds the
// window, hands it its arguments and working directory, and exits with status 0.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/windows/handover_message.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {

struct InstanceNames {
  std::wstring mutex;         // in the session's namespace
  std::wstring window_class;
  std::wstring window_title;
};
Result<InstanceNames> instance_names(std::string_view application_id);

// Called on the thread that claimed the guard, from its message loop.
using HandoverHandler = std::function<void(const Handover&)>;

class SingleInstanceGuard {
 public:
  // Claims the names for this process. When another copy holds them, hands it `handover`
  // and gives nullptr: the caller then exits with status 0. The first copy's message loop
  // (on the calling thread) receives later copies' hand-overs.
  static Result<std::unique_ptr<SingleInstanceGuard>> claim(std::string_view application_id,
                                                            const Handover& handover,
                                                            HandoverHandler on_handover);
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
  ~SingleInstanceGuard();

  HWND message_window() const { return window_.get(); }

 private:
  SingleInstanceGuard() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  OwnedHandle mutex_;
  WindowClassRegistration window_class_;
  OwnedWindow window_;
  HandoverHandler on_handover_;
};

// Sends `handover` to the running copy's message window; waits for up to `patience_ms`
// for that window to appear (the first copy may still be starting).
Result<void> hand_over(const InstanceNames& names, const Handover& handover, DWORD patience_ms = 10000);

}  // namespace tarnvelle::win32
