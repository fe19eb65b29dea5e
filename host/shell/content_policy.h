#pragma once
// The content security policy sent with the interface document.

#include <string>
#include <string_view>

namespace tarnvelle {

// `app_origin` is the scheme the interface is served from ("tarnvelle-app://app");
// `service_origin` the origin of the service base URL.
std::string content_policy(std::string_view app_origin, std::string_view service_origin);

}  // namespace tarnvelle
