#pragma once
// Small checks on addresses: whose page may use the bridge, what the opener may hand to
// the system, which start arguments are deep links.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarnvelle {

// The scheme of an address, lower-cased, without the colon; empty when it has none.
std::string scheme_of(std::string_view address);

// True for documents of the embedded interface (tarnvelle-app://app/...).
bool is_app_address(std::string_view address);

// The external opener hands only http, https, mailto and tel addresses to the system.
Result<void> check_openable_address(std::string_view address);

// Every tarnvelle:// address among a command line's arguments, in order. Arguments that
// are not valid UTF-8 cannot reach the page as text and are left out.
std::vector<std::string> deep_link_addresses(const std::vector<std::string>& arguments);

}  // namespace tarnvelle
