#pragma once
// The page bridge on WebKitGTK: the page posts {"cmd", "args"} to the `tarnvelle` script
// message handler, and an address to open to `tarnvelleOpener`, and awaits the answer. Both
// go, with the view's address, to the portable front (host/shell/bridge_front.h).

#include <webkit2/webkit2.h>

#include "host/shell/bridge_front.h"

namespace tarnvelle {

// Registers both handlers on the view's content manager. `front` must outlive the view.
void attach_bridge(WebKitWebView* view, BridgeFront& front);

}  // namespace tarnvelle
