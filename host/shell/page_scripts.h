#pragma once
// Scripts the host puts into the interface: its settings before any page script runs,
// the link-click rule, and the deep-link event.

#include <string>
#include <string_view>
#include <vector>

namespace tarnvelle {

// Sets window.__TARNVELLE__ = {apiBaseUrl, clientTag}.
std::string host_settings_script(std::string_view api_base_url, std::string_view client_tag);

// Hands clicks on links that would open a new window (target _blank, or Ctrl/Shift held)
// to the external opener instead, for http, https, mailto and tel addresses.
std::string_view link_click_script();

// Dispatches the deep-link event with the list of addresses on the page's window.
std::string deep_link_event_script(const std::vector<std::string>& addresses);

}  // namespace tarnvelle
