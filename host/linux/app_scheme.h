#pragma once
// Serves the embedded interface at tarnvelle-app://app/ from memory.

#include <webkit2/webkit2.h>

#include "host/shell/app_description.h"

namespace tarnvelle {

// Registers the scheme on `context` as secure and CORS-enabled. `description` must
// outlive the context.
void register_app_scheme(WebKitWebContext* context, const AppDescription& description);

}  // namespace tarnvelle
