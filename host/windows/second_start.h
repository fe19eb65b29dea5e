#pragma once
// What the running copy does with a later start's hand-over: the tarnvelle:// addresses
// among its arguments go to the deep links, and the main window comes forward. The
// working directory and any other argument are not used.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "host/windows/handover_message.h"

namespace tarnvelle::win32 {

using DeepLinkSink = std::function<void(std::vector<std::string> addresses)>;

// `main_window` may be null while the window is not yet open.
void accept_second_start(const Handover& handover, const DeepLinkSink& deep_links, HWND main_window);

// Shows the window (restoring it when minimised) and gives it the input focus.
void bring_forward(HWND window);

}  // namespace tarnvelle::win32
