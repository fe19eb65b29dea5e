#pragma once
// The web view that shows the embedded interface, with its data folder, the app scheme,
// the host's page scripts and the navigation rules.

#include <webkit2/webkit2.h>

#include "host/shell/app_description.h"
#include "host/linux/page_sandbox.h"
#include "host/linux/shell_options.h"

namespace tarnvelle {

// `description` must outlive the view. With `options.automation`, WebDriver sessions are
// allowed and are given this view. The page process is sandboxed when `sandbox_check`
// (started ahead or run now) allows it.
WebKitWebView* create_web_view(const AppDescription& description, const ShellOptions& options,
                               PageSandboxCheck& sandbox_check);

}  // namespace tarnvelle
