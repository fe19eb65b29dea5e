#pragma once
// The application description: built once at start-up, read by the window shell.

#include <span>
#include <string>

#include "base/result.h"
#include "host/shell/interface_assets.h"

namespace tarnvelle {

struct WindowDescription {
  std::string label = "main";
  std::string title = "Tarnvelle";
  int width = 900;
  int height = 570;
  int min_width = 720;
  int min_height = 480;
};

struct AppDescription {
  WindowDescription window;
  std::string content_policy;  // response header of the document
  std::string api_base_url;    // handed to the page as window.__TARNVELLE__
  std::string client_tag;
  InterfaceAssets assets;
};

Result<AppDescription> build_app_description(std::span<const EmbeddedFile> files,
                                             std::string api_base_url,
                                             std::string client_tag);

}  // namespace tarnvelle
