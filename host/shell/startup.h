#pragma once
// The start-up order every platform follows: the single-instance guard (a later start
// hands over its arguments and ends), the command table, the application description
// built on a thread with a large stack, then the event loop that opens the window.

#include <functional>
#include <optional>

#include "base/result.h"
#include "bridge/command_table.h"
#include "host/shell/app_description.h"
#include "host/shell/platform_shell.h"

namespace tarnvelle {

struct StartupParts {
  std::function<Result<CommandTable>()> make_table;
  std::function<Result<AppDescription>()> describe;
  // Called with the table before the event loop starts (the bridge keeps it).
  std::function<void(CommandTable& table)> install_table;
};

// Gives the exit status, or the failure that stopped the start ("failed to run ..." texts
// come from the platform's event loop).
Result<int> run_startup(PlatformShell& platform, const StartupParts& parts);

}  // namespace tarnvelle
