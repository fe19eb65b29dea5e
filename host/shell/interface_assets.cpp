/*
 * Finds the index document among the embedded files once, then answers each path with its exact
 * match or, failing that, with the document.
 */
#include "host/shell/interface_assets.h"

namespace tarnvelle {

Result<InterfaceAssets> InterfaceAssets::from(std::span<const EmbeddedFile> files) {
  for (const EmbeddedFile& file : files) {
    if (file.path == "/index.html") return InterfaceAssets(files, &file);
  }
  return fail("The embedded interface has no index.html");
}

const EmbeddedFile& InterfaceAssets::for_path(std::string_view path) const {
  for (const EmbeddedFile& file : files_) {
    if (file.path == path) return file;
  }
  return *document_;
}

}  // namespace tarnvelle
