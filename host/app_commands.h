#pragma once
// The application's full command table: every subsystem adds its commands here.

#include "host/command_table.h"

namespace tarnvelle {

struct ServiceSettings;

// Commands that need no outside system (the two local calculations).
void add_analytics_commands(CommandTable& table);

}  // namespace tarnvelle
