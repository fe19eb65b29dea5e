// Fuzz target: the address filters on any bytes. The input is split at NUL bytes into
// command-line arguments. Every address the deep-link filter keeps is a tarnvelle:// address
// in valid UTF-8 taken unchanged from the arguments, in order; every address the opener
// accepts starts with one of its allowed patterns and holds no control character.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/shell/addresses.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnvelle;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  const std::vector<std::string> kept = deep_link_addresses(arguments);
  std::size_t next = 0;
  for (const std::string& address : kept) {
    require(lower(address).starts_with("tarnvelle://"));
    require(simdjson::validate_utf8(address.data(), address.size()));
    while (next < arguments.size() && arguments[next] != address) ++next;
    require(next < arguments.size());
    ++next;
  }

  for (const std::string& address : arguments) {
    const std::string scheme = scheme_of(address);
    require(scheme == lower(scheme));
    if (check_openable_address(address)) {
      const std::string start = lower(address.substr(0, 8));
      require(start.starts_with("http://") || start.starts_with("https://") ||
              start.starts_with("mailto:") || start.starts_with("tel:"));
      for (char c : address) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    if (is_app_address(address)) require(address.starts_with("tarnvelle-app://app"));
  }
  return 0;
}
