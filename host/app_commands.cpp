/*
 * Builds the full command table, and fails before any command is added when the environment's
 * service settings cannot be read.
 */
#include "host/app_commands.h"

#include "api_client/service_commands.h"
#include "api_client/service_settings.h"

namespace tarnvelle {

Result<CommandTable> make_app_command_table() {
  TRY_ASSIGN(settings, service_settings_from_environment());
  CommandTable table;
  add_analytics_commands(table);
  add_service_commands(table, settings);
  return table;
}

}  // namespace tarnvelle
