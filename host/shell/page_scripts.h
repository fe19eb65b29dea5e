#pragma once
// Scripts the host puts into the interface: its settings before any page script runs,
// the page bridge, the link-click rule, and the deep-link event.

#include <string>
#include <string_view>
#include <vector>

namespace tarnvelle {

// Sets window.__TARNVELLE__ = {apiBaseUrl, clientTag}.
std::string host_settings_script(std::string_view api_base_url, std::string_view client_tag);

// The command the bridge posts to hand an address to the system's default handler:
// {"cmd": "open_url", "args": {"url": address}}.
inline constexpr std::string_view kOpenUrlCommand = "open_url";

// Defines the frozen window.tarnvelleHost = {post(text)}, the one call the interface's bridge
// makes. `send` is the engine's JavaScript function expression: it takes the JSON text of a
// bridge message and returns a promise of the answer (matched to its call by the engine's
// reply, or by a call id where the engine has none). A failure thrown by `send` rejects.
std::string page_bridge_script(std::string_view send);

// Hands clicks on links that would open a new window (target _blank, or Ctrl/Shift held)
// to the opener through the page bridge instead, for http, https, mailto and tel addresses.
std::string_view link_click_script();

// Dispatches the deep-link event with the list of addresses on the page's window.
std::string deep_link_event_script(const std::vector<std::string>& addresses);

}  // namespace tarnvelle
