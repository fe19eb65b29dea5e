#pragma once
// The local browser sign-in page and the plain message pages around it. Every value that
// enters the markup goes through html_escape.

#include <string>
#include <string_view>

#include "reference_server/http/reply.h"

namespace tarnvelle::server {

std::string html_escape(std::string_view text);

// The page that asks for the address to e-mail a sign-in link to, with the one-time state.
Reply email_sign_in_page(int status, const std::string& state, const std::string& email,
                         const std::string& error);
Reply message_page(int status, const std::string& title, const std::string& text);
// A redirect to another site (the sign-in provider).
Reply redirect_page(const std::string& target);
// A redirect to the app's callback address with an already encoded query.
Reply callback_redirect(const std::string& query);

}  // namespace tarnvelle::server
