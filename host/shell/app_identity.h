#pragma once
// Fixed names of the application: its identity, its URL scheme and the private scheme
// the window loads the embedded interface from.

#include <string_view>

namespace tarnvelle {

inline constexpr std::string_view kProductName = "Tarnvelle";
inline constexpr std::string_view kVersion = "1.5.0";
// D-Bus name of the single-instance guard, credential-store service, data folder name.
inline constexpr std::string_view kApplicationId = "com.tarnvelle.app.windows";
// Sign-in callbacks arrive as tarnvelle://oauth/callback?...
inline constexpr std::string_view kUrlScheme = "tarnvelle";

// The embedded interface is served from memory at tarnvelle-app://app/.
inline constexpr std::string_view kAppScheme = "tarnvelle-app";
inline constexpr std::string_view kAppOrigin = "tarnvelle-app://app";
inline constexpr std::string_view kAppStartAddress = "tarnvelle-app://app/";

}  // namespace tarnvelle
