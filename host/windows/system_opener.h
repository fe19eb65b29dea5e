#pragma once
// The external opener: hands an address to the system's default handler (the user's
// browser for web addresses), only http, https, mailto and tel addresses.

#include <string_view>

#include "base/result.h"

namespace tarnvelle::win32 {

Result<void> open_with_default_handler(std::string_view address);

}  // namespace tarnvelle::win32
