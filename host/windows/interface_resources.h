#pragma once
// What the web view's resource handler answers for an address of the app's origin: one of
// the embedded interface files (any other path gets the document, as single-page documents
// expect), with its type and, for the document, the content security policy; or, for a
// path that climbs out of the root or names another root, a refusal with a text.

#include <string>
#include <string_view>

#include "base/result.h"
#include "host/shell/app_description.h"

namespace tarnvelle::win32 {

struct ResourceAnswer {
  int status = 200;
  std::string reason;       // "OK", "Bad Request", ...
  std::string headers;      // "Name: value" lines joined by CR LF, as WebView2 takes them
  std::string_view body;    // an embedded file (lives for the process) or `text`
  std::string text;         // the refusal's text, when there is one
};

// The path of an address of the app's origin ("tarnvelle-app://app/assets/x.js?v=1" gives
// "/assets/x.js"), percent-decoded. Fails for other origins, for ".." or "." segments,
// empty segments ("//"), backslashes, drive letters, control characters and bad escapes.
Result<std::string> interface_path(std::string_view address);

// The answer for `address`: GET and HEAD only.
ResourceAnswer answer_resource(std::string_view address, std::string_view method,
                               const AppDescription& description);

}  // namespace tarnvelle::win32
