#pragma once
// The `tarnvelleOpener` script message handler: the page hands an address to the
// system's default handler (the browser for web addresses).

#include <webkit2/webkit2.h>

namespace tarnvelle {

// Registers the handler on the view's content manager; answers only the app's own pages
// and opens only http, https, mailto and tel addresses.
void attach_external_opener(WebKitWebView* view);

}  // namespace tarnvelle
