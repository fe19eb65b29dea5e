#include "host/shell/content_policy.h"

namespace tarnvelle {

namespace {

// A source expression must not be able to end its directive or add another one.
bool is_plain_origin(std::string_view origin) {
  if (origin.empty()) return false;
  for (char c : origin) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == ':' || c == '/' || c == '.' || c == '-' || c == '[' || c == ']';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

std::string content_policy(std::string_view app_origin, std::string_view service_origin) {
  // No script-src: scripts fall back to default-src and come only from the document's
  // origin. Profile pictures come from the identity provider's picture hosts or data:.
  std::string policy;
  policy += "default-src 'self'; ";
  policy += "img-src 'self' ";
  policy += app_origin;
  policy += " https://lh3.googleusercontent.com https://*.googleusercontent.com data:; ";
  policy += "style-src 'self' 'unsafe-inline'; ";
  policy += "connect-src ";
  policy += app_origin;
  if (is_plain_origin(service_origin)) {
    policy += ' ';
    policy += service_origin;
  }
  policy += "; font-src 'self' data:";
  return policy;
}

}  // namespace tarnvelle
