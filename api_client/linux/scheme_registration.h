#pragma once
// Makes this program the desktop's handler of tarnvelle:// addresses: a per-user desktop
// entry whose Exec is the running executable with %u, set as the default handler of
// x-scheme-handler/tarnvelle in the user's mimeapps.list. Written anew at every call.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle {

inline constexpr std::string_view kSchemeMimeType = "x-scheme-handler/tarnvelle";
inline constexpr std::string_view kDesktopEntryName = "com.tarnvelle.app.windows.desktop";

struct XdgDirs {
  std::string data_home;    // desktop entries go to <data_home>/applications
  std::string config_home;  // mimeapps.list lives here
};

// XDG_DATA_HOME / XDG_CONFIG_HOME when absolute, else ~/.local/share and ~/.config.
Result<XdgDirs> xdg_dirs_from_environment();

// The Exec value: the executable quoted and escaped for a desktop entry, then " %u".
std::string exec_value(std::string_view executable);
// The whole desktop entry text.
std::string desktop_entry_text(std::string_view executable);
// `mimeapps` with `mime_type=entry` as the only default for that type; other lines kept.
std::string with_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                 std::string_view entry);

// Writes the entry and the default; failures carry the file error's text.
Result<void> register_url_scheme(const std::string& executable, const XdgDirs& dirs);

}  // namespace tarnvelle
