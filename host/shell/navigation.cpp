/*
 * Decides per address whether the view may load it: never for a new window, otherwise only for app
 * addresses and the two about pages.
 */
#include "host/shell/navigation.h"

#include "host/shell/addresses.h"

namespace tarnvelle {

NavigationDecision decide_navigation(std::string_view address, NavigationKind kind) {
  if (kind == NavigationKind::NewWindow) return NavigationDecision::Refuse;
  if (is_app_address(address) || address == "about:blank" || address == "about:srcdoc") {
    return NavigationDecision::Load;
  }
  return NavigationDecision::Refuse;
}

}  // namespace tarnvelle
