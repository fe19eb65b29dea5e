#pragma once
// Request and file texts arrive with stray spaces around values (form fields, headers,
// CSV cells); the service compares and stores them trimmed.

#include <cctype>
#include <string>
#include <string_view>

namespace tarnvelle::server {

inline std::string trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace tarnvelle::server
