// The desktop's parts of the service commands: the Secret Service session store and the
// registration of the running executable as the tarnvelle:// handler.
#include "platform/executable_path.h"
#include "api_client/linux/scheme_registration.h"
#include "api_client/linux/secret_session_store.h"
#include "api_client/service_commands.h"

namespace tarnvelle {

namespace {

std::string running_executable(const CommandContext& context) {
  if (!context.executable_path.empty()) return context.executable_path;
  return running_executable_path();
}

}  // namespace

void add_auth_callback_command(CommandTable& table) {
  table.add("prepare_auth_callback", CommandThread::Main,
            [](const CommandArgs&, const CommandContext& context) -> Result<std::string> {
              const std::string executable = running_executable(context);
              if (executable.empty()) return fail("Cannot find the running program to register.");
              TRY_ASSIGN(dirs, xdg_dirs_from_environment());
              TRY_VOID(register_url_scheme(executable, dirs));
              return std::string("null");
            });
}

void add_service_commands(CommandTable& table, const ServiceSettings& settings) {
  add_data_commands(table, settings);
  add_sign_in_commands(table, settings);
  add_session_commands(table, std::make_shared<SecretSessionStore>());
  add_auth_callback_command(table);
}

}  // namespace tarnvelle
