#pragma once
// Answers paths of the app scheme from the embedded files: an asset by its exact path,
// anything else with the document (single-page behaviour).

#include <span>
#include <string_view>

#include "base/result.h"
#include "host/shell/embedded_interface.h"

namespace tarnvelle {

class InterfaceAssets {
 public:
  // Needs "/index.html" among the files.
  static Result<InterfaceAssets> from(std::span<const EmbeddedFile> files);

  const EmbeddedFile& document() const { return *document_; }
  const EmbeddedFile& for_path(std::string_view path) const;
  bool is_document(const EmbeddedFile& file) const { return &file == document_; }
  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  InterfaceAssets(std::span<const EmbeddedFile> files, const EmbeddedFile* document)
      : files_(files), document_(document) {}

  std::span<const EmbeddedFile> files_;
  const EmbeddedFile* document_;
};

}  // namespace tarnvelle
