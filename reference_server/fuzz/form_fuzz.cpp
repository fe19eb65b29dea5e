// Query and form decoding, and the UTF-8 check against simdjson's own.
#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reference_server/http/form.h"

// is_valid_utf8 must agree with simdjson's validator on every input, valid or not; any
// disagreement aborts, so the fuzzer reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tarnvelle::server::is_valid_utf8(text) != simdjson::validate_utf8(text.data(), text.size())) {
    std::abort();
  }
  auto form = tarnvelle::server::parse_form(text);
  if (form) {
    // Every name and value that parse_form accepts must itself be valid UTF-8 after decoding.
    for (const auto& [name, value] : *form) {
      if (!tarnvelle::server::is_valid_utf8(name) || !tarnvelle::server::is_valid_utf8(value)) std::abort();
    }
  }
  return 0;
}
