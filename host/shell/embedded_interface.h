#pragma once
// The interface's built files, compiled into the executable (see cmake/embed_files.cmake).

#include <span>
#include <string_view>

namespace tarnvelle {

struct EmbeddedFile {
  std::string_view path;          // "/index.html", "/assets/index-<hash>.js", ...
  std::string_view content_type;  // MIME type; every file is UTF-8
  std::string_view bytes;
};

// Defined in the generated source of the interface build.
std::span<const EmbeddedFile> embedded_interface_files();

}  // namespace tarnvelle
