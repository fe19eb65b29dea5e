#pragma once
// A command without arguments whose answer is wanted as soon as the interface starts (the
// stored session) can be run ahead on a thread of its own while the window opens. The
// first call then takes that answer instead of waiting; later calls run the command again.
// A command that changes what it reads (saving or clearing the session) drops an answer
// not yet taken, so a call never sees a state older than the last change made through
// the table.

#include <string>
#include <vector>

#include "bridge/command_table.h"

namespace tarnvelle {

// Starts `command` of `table` now and rewires `table` so its first call takes the answer.
// `changed_by` names the commands that drop it. Does nothing when `command` is not in the
// table.
void run_ahead(CommandTable& table, const std::string& command,
               const std::vector<std::string>& changed_by, const CommandContext& context);

}  // namespace tarnvelle
