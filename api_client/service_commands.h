#pragma once
// The bridge commands that talk to the portfolio service or keep the signed-in session:
// thirteen data commands, four sign-in commands, three session commands and the
// registration of the tarnvelle:// scheme.

#include <memory>

#include "bridge/command_table.h"
#include "api_client/service_settings.h"
#include "api_client/session_store.h"

namespace tarnvelle {

// get_portfolio ... fetch_stock_classification (Worker).
void add_data_commands(CommandTable& table, const ServiceSettings& settings);
// request_email_code, verify_email_code, exchange_auth_code, logout_remote (Worker).
void add_sign_in_commands(CommandTable& table, const ServiceSettings& settings);
// save_session, load_session, clear_session (Main).
void add_session_commands(CommandTable& table, std::shared_ptr<SessionStore> store);
// prepare_auth_callback (Main), registering the running executable as the scheme's handler.
void add_auth_callback_command(CommandTable& table);

// All of the above, with the desktop's credential store.
void add_service_commands(CommandTable& table, const ServiceSettings& settings);

}  // namespace tarnvelle
