#pragma once
// Fixed names of the application: its identity and URL scheme (from the build), and the
// private scheme the window loads the embedded interface from.

#include <string_view>

#include "app_identity_values.h"

namespace tarnvelle {

inline constexpr std::string_view kProductName = "Tarnvelle";

// The embedded interface is served from memory at tarnvelle-app://app/.
inline constexpr std::string_view kAppScheme = "tarnvelle-app";
inline constexpr std::string_view kAppOrigin = "tarnvelle-app://app";
inline constexpr std::string_view kAppStartAddress = "tarnvelle-app://app/";

}  // namespace tarnvelle
