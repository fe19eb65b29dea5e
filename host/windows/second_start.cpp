/*
 * Acts on a later start's hand-over: the sink gets the deep-link addresses only when there are
 * some and a sink is set, and the main window is brought forward only once it exists.
 */
#include "host/windows/second_start.h"

#include "host/shell/addresses.h"

namespace tarnvelle::win32 {

void accept_second_start(const Handover& handover, const DeepLinkSink& deep_links, HWND main_window) {
  std::vector<std::string> addresses = deep_link_addresses(handover.arguments);
  if (!addresses.empty() && deep_links) deep_links(std::move(addresses));
  if (main_window) bring_forward(main_window);
}

void bring_forward(HWND window) {
  // SW_RESTORE un-minimises an iconic window, which plain SW_SHOW would not.
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
}

}  // namespace tarnvelle::win32
