// The Windows parts of the service commands: requests on WinHTTP, the session in the
// Credential Manager and the registration of the running executable as the handler of the
// application's schemes.
#include "app_identity_values.h"
#include "platform/windows/process_info.h"
#include "api_client/service_commands.h"
#include "api_client/windows/credential_session_store.h"
#include "api_client/windows/url_protocol_registration.h"

namespace tarnvelle {

namespace {

// The deep-link schemes of the application description, registered in this order.
constexpr std::string_view kDeepLinkSchemes[] = {kUrlScheme};

}  // namespace

void add_auth_callback_command(CommandTable& table) {
  table.add("prepare_auth_callback", CommandThread::Main,
            [](const CommandArgs&, const CommandContext& context) -> Result<std::string> {
              std::string executable = context.executable_path;
              if (executable.empty()) {
                TRY_ASSIGN(running, win32::executable_path());
                executable = std::move(running);
              }
              for (std::string_view scheme : kDeepLinkSchemes) {
                TRY_VOID(register_url_protocol(scheme, kApplicationId, executable));
              }
              return std::string("null");
            });
}

void add_service_commands(CommandTable& table, const ServiceSettings& settings) {
  add_data_commands(table, settings);
  add_sign_in_commands(table, settings);
  add_session_commands(table, std::make_shared<CredentialSessionStore>());
  add_auth_callback_command(table);
}

}  // namespace tarnvelle
