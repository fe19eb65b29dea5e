#include "host/app_commands.h"

namespace tarnvelle {

Result<CommandTable> make_app_command_table() {
  CommandTable table;
  add_analytics_commands(table);
  return table;
}

}  // namespace tarnvelle
