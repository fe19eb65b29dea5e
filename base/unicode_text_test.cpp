#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace tarnvelle::unicode {
namespace {

TEST(UnicodeTrim, RemovesWhiteSpaceCodePointsAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x y\u3000 ", "x y"},
      // Not white space: the unit separator, zero-width space, byte order mark.
      {"\x1f" "a\x1f", "\x1f" "a\x1f"},
      {"\u200b a \ufeff", "\u200b a \ufeff"},
      {" \u00e9 ", "\u00e9"},
      // Bytes that are not UTF-8 stay, and stop the trimming.
      {" \xff ", "\xff"},
      {"\xa0 a", "\xa0 a"},
      {"a \xe3\x80", "a \xe3\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
}

TEST(UnicodeUpper, FullMappingsIncludingExpansions) {
  struct Case {
    std::string text;
    std::string upper;
  } cases[] = {
      {"aapl.hk-1", "AAPL.HK-1"},
      {"\u00e9t\u00e9", "\u00c9T\u00c9"},          // Latin-1
      {"stra\u00dfe", "STRASSE"},                  // sharp s expands
      {"\ufb01x", "FIX"},                          // ligature expands
      {"\u0149", "\u02bcN"},                       // n preceded by apostrophe
      {"\u00ff\u0131\u017f", "\u0178IS"},          // y-diaeresis, dotless i, long s
      {"\u03c3\u03c2\u03b1", "\u03a3\u03a3\u0391"},  // Greek, final sigma too
      {"\u0430\u044f", "\u0410\u042f"},            // Cyrillic
      {"\u0101\u0100", "\u0100\u0100"},            // alternating pairs
      {"\u24d0", "\u24b6"},                        // circled letters
      {"\uff41", "\uff21"},                        // full-width letters
      {"\U00010428", "\U00010400"},                // Deseret (four bytes)
      {"\u6771\u4eac \u2160", "\u6771\u4eac \u2160"},  // no case
      {"a\xff" "b\xc3", "A\xff" "B\xc3"},          // invalid bytes pass through
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace tarnvelle::unicode
