#pragma once
// What the portable start-up and bridge ask of a platform's window shell. Each platform
// (GTK/WebKitGTK on Linux; Win32/WebView2 on Windows) implements it in host/<platform>/.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/shell/app_description.h"

namespace tarnvelle {

// One page call waiting for its answer (the engine's reply object, or a call id).
class PageCall {
 public:
  virtual ~PageCall() = default;
  // Answers the call on the window thread: a JSON result or a failure text.
  virtual void answer(const Result<std::string>& result) = 0;
};

class PlatformShell {
 public:
  virtual ~PlatformShell() = default;

  // The single-instance guard, keyed by the application identifier. True: this is the
  // first copy. False: another copy runs; `hand_over` then gives it this start's arguments
  // and the process ends with the status it gives (0).
  virtual Result<bool> claim_single_instance() = 0;
  virtual int hand_over() = 0;

  // Runs `work` on a short-lived thread with a large stack and waits for it.
  virtual Result<void> run_on_large_stack(const std::function<void()>& work) = 0;

  // Runs the event loop, which opens the window on the interface described; gives the
  // process's exit status.
  virtual Result<int> run_event_loop(const AppDescription& description) = 0;

  // Runs `task` on the window thread (worker answers go back this way). Any thread may
  // call it; on the window thread itself the task may run before this returns.
  virtual void post_to_window_thread(std::function<void()> task) = 0;

  // Runs `task` on the window thread once `delay` has passed, behind more urgent work
  // (the bridge's heap trim waits for a quiet moment this way). Window thread only.
  virtual void post_to_window_thread_after(std::chrono::milliseconds delay,
                                           std::function<void()> task) = 0;

  // Gives heap the process has freed back to the system, where the allocator keeps it
  // (glibc's malloc_trim); nothing where the allocator returns it by itself.
  virtual void trim_heap() = 0;

  // Hands an address to the system's default handler; the bridge front has checked it
  // against the opener's allow-list.
  virtual Result<void> open_with_system_handler(std::string_view address) = 0;
};

}  // namespace tarnvelle
