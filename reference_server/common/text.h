#pragma once
// Request and file texts arrive with stray spaces around values (form fields, headers,
// CSV cells); the service compares and stores them trimmed. Symbols, markets and
// currencies are compared in capitals, names without regard to case; counts in refusals
// are written with thousands separators.

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnvelle::server {

inline std::string trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// 1234567 as "1,234,567".
inline std::string with_separators(std::int64_t number) {
  std::string digits = std::to_string(number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace tarnvelle::server
