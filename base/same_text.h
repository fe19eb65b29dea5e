#pragma once
// Equality of short texts (field names, tickers, currency codes) without a library call
// per comparison: reading a large history compares millions of them.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnvelle {

inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace tarnvelle
