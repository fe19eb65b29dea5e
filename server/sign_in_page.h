#pragma once
// The local browser sign-in page and the plain message pages around it. Every value that
// enters the markup goes through html_escape.

#include <string>
#include <string_view>

#include "server/reply.h"

namespace tarnvelle::server {

std::string html_escape(std::string_view text);

// The form that posts name, e-mail and the one-time state back to the service.
Reply sign_in_page(const std::string& state, const std::string& name, const std::string& email,
                   const std::string& error);
Reply message_page(int status, const std::string& title, const std::string& text);
// A redirect to the app's callback address with an already encoded query.
Reply callback_redirect(const std::string& query);

}  // namespace tarnvelle::server
