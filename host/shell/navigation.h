#pragma once
// Where the view may go. It shows only the app's own documents and never opens another
// window; addresses meant for the browser reach the system through the opener
// (`BridgeFront::on_open_message`, fed by the page's link-click script), not by navigation.

#include <string_view>

namespace tarnvelle {

enum class NavigationKind {
  InView,     // the view itself would load the address (links, scripts, redirects, frames)
  NewWindow,  // the page asks for another window (window.open, target=_blank)
};

enum class NavigationDecision {
  Load,    // let the view load it
  Refuse,  // drop it; the view stays where it is
};

// Loads the app's own addresses (tarnvelle-app://app/...), about:blank and about:srcdoc in
// the view; refuses every other address and every new window.
NavigationDecision decide_navigation(std::string_view address, NavigationKind kind);

}  // namespace tarnvelle
