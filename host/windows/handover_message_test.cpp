/*
 * Checks that a hand-over survives encoding and decoding, and that the decoder refuses empty,
 * unclosed, odd-length, null, oversize and unconvertible payloads, while the encoder refuses
 * embedded zeros and invalid UTF-8.
 */
#include "host/windows/handover_message.h"

#include <gtest/gtest.h>

namespace tarnvelle::win32 {
namespace {

std::optional<Handover> decode(const std::wstring& payload) {
  return decode_handover(payload.data(), payload.size() * sizeof(wchar_t));
}

TEST(Handover, RoundTripsArgumentsAndFolder) {
  const Handover cases[] = {
      {{}, "C:\\Users\\Zo\xC3\xAB"},
      {{"tarnvelle://oauth/callback?code=\xE6\x97\xA5&state=1", "", "two words"}, "C:\\"},
  };
  for (const Handover& handover : cases) {
    auto payload = encode_handover(handover);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(decode(*payload), handover);
  }
}

TEST(Handover, RefusesWhatIsNotAHandover) {
  const std::wstring good = std::wstring(L"C:\\") + L'\0' + L"x" + L'\0';
  EXPECT_TRUE(decode(good));
  EXPECT_FALSE(decode(L""));
  EXPECT_FALSE(decode(good.substr(0, good.size() - 1)));  // not closed by a zero
  // A lone low surrogate cannot be converted to UTF-8, so to_utf8 fails.
  EXPECT_FALSE(decode(std::wstring(L"C:") + wchar_t(0xDC00) + L'\0'));  // lone surrogate
  EXPECT_FALSE(decode_handover(good.data(), good.size() * sizeof(wchar_t) - 1));  // odd bytes
  EXPECT_FALSE(decode_handover(nullptr, 4));
  // One wchar_t over kHandoverMaxBytes.
  const std::wstring huge(kHandoverMaxBytes / sizeof(wchar_t) + 1, L'\0');
  EXPECT_FALSE(decode(huge));
}

TEST(Handover, RefusesArgumentsItCannotCarry) {
  EXPECT_FALSE(encode_handover({{std::string("a\0b", 3)}, "C:\\"}));
  // The byte 0xFF alone is not valid UTF-8.
  EXPECT_FALSE(encode_handover({{"\xFF"}, "C:\\"}));
}

}  // namespace
}  // namespace tarnvelle::win32
