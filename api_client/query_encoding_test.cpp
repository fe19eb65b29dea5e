#include <gtest/gtest.h>

#include "api_client/query_encoding.h"

namespace tarnvelle {
namespace {

TEST(QueryEncoding, TrimsUnicodeSpaceThenEncodesEveryByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"  aapl  ", "aapl"},
      {"AAPL", "AAPL"},
      {"BRK B", "BRK%20B"},
      {"A&market=HK", "A%26market%3DHK"},
      {"a/b?c#d+e%f", "a%2Fb%3Fc%23d%2Be%25f"},
      {"-._~", "-._~"},
      {"\xC3\xA9", "%C3%A9"},                          // é
      {"\xE3\x80\x80" "7203\xC2\xA0", "7203"},          // ideographic and no-break spaces
      {"\t\n\r\v\f x \xE2\x80\x83", "x"},               // em space at the end
      {"\xE2\x80\x8B" "x", "%E2%80%8Bx"},               // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {"a b", "a%20b"},                                 // inner space stays, encoded
      {"\xFF" " ", "%FF"},                              // a stray byte is kept and encoded
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(query_value(input), expected) << input;
  }
}

}  // namespace
}  // namespace tarnvelle
