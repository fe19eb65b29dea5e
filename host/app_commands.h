#pragma once
// The application's full command table: every subsystem adds its commands here, so the
// window and `tarnvelle-invoke` answer exactly the same commands.

#include "base/result.h"
#include "bridge/command_table.h"

namespace tarnvelle {

// Commands that need no outside system (the two local calculations).
void add_analytics_commands(CommandTable& table);

// Every command of the application. Fails with a clear text when the environment's
// settings (for example the service base URL) are unusable.
Result<CommandTable> make_app_command_table();

}  // namespace tarnvelle
