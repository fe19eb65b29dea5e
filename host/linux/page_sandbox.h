#pragma once
// Whether the page process can run inside WebKit's bubblewrap sandbox on this system.
// WebKit starts the page process through bwrap (and xdg-dbus-proxy) once the sandbox is
// on; where those are missing or user namespaces are refused, the page process would not
// start at all, so the app asks first and runs unsandboxed with a log line instead.

#include <future>
#include <string>

#include "base/result.h"

namespace tarnvelle {

struct SandboxTools {
  std::string bwrap = "/usr/bin/bwrap";  // where WebKit looks for them
  std::string dbus_proxy = "/usr/bin/xdg-dbus-proxy";
};

// Succeeds when both tools are there and a trial sandbox (new user, pid, network and mount
// namespaces, as WebKit asks for) starts; otherwise the reason, for the log line.
Result<void> check_page_sandbox(const SandboxTools& tools = {});

// The same check, started on a thread of its own so that the trial sandbox runs while the
// engine starts; `take` gives its answer (waiting for it if need be) or, when it was not
// started or was already taken, runs the check now.
class PageSandboxCheck {
 public:
  void start(const SandboxTools& tools = {});
  Result<void> take(const SandboxTools& tools = {});

 private:
  std::future<Result<void>> answer_;
};

}  // namespace tarnvelle
