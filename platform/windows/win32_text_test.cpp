/*
 * Checks UTF-8/UTF-16 conversion both ways, including refusal of malformed input, then Win32 error
 * text, process paths and environment reads against the real system. The environment test changes
 * a process-wide variable and sets it again before each check.
 */
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/windows/process_info.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace tarnvelle::win32 {
namespace {

TEST(WideText, RoundTripsEveryPlane) {
  struct Case {
    const char* utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"tarnvelle://oauth/callback?code=1", L"tarnvelle://oauth/callback?code=1"},
      {"Zo\xC3\xAB M\xC3\xBCller", L"Zo\u00EB M\u00FCller"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
      {"\xF0\x9F\x93\x88", L"\xD83D\xDCC8"},  // outside the basic plane: a surrogate pair
  };
  // Each case must convert to the expected UTF-16 and back to the identical UTF-8 bytes.
  // SCOPED_TRACE names the failing input.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    auto wide = to_utf16(c.utf8);
    ASSERT_TRUE(wide) << wide.error();
    EXPECT_EQ(*wide, c.utf16);
    auto narrow = to_utf8(*wide);
    ASSERT_TRUE(narrow) << narrow.error();
    EXPECT_EQ(*narrow, c.utf8);
  }
}

TEST(WideText, RefusesMalformedText) {
  // Each of these inputs must be refused by to_utf16 with the same fixed message, rather than
  // converted with replacement characters.
  for (const char* bad : {"\xC3\x28", "\xED\xA0\x80", "abc\xFF"}) {
    auto wide = to_utf16(bad);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), "The text is not valid UTF-8.");
  }
  // A lone high surrogate has no UTF-8 form, so to_utf8 must fail with the message for invalid
  // UTF-16.
  auto lone = to_utf8(std::wstring(1, wchar_t(0xD800)));
  ASSERT_FALSE(lone);
  EXPECT_EQ(lone.error(), "The text from Windows is not valid UTF-16.");
}

TEST(Win32Error, GivesTheSystemsMessageWithoutLineBreak) {
  const std::string text = error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // A known code must yield real system text, never the fallback.
  EXPECT_EQ(text.find("Windows error"), std::string::npos) << text;
  // An unassigned code must yield the fallback, which prints the code in decimal.
  EXPECT_EQ(error_text(0x2FFFFFFF), "Windows error 805306367");
}

// Assumes the test binary keeps its build name; the working directory only has to be non-empty.
TEST(ProcessInfo, NamesThisProgramAndItsFolder) {
  auto path = executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->ends_with("\\windows_platform_tests.exe")) << *path;
  auto directory = working_directory();
  ASSERT_TRUE(directory) << directory.error();
  EXPECT_FALSE(directory->empty());
}

// Non-ASCII must survive the UTF-16 to UTF-8 round trip, and an empty value must stay distinct
// from an unset one (nullopt).
TEST(Environment, ReadsNonAsciiValuesAndTellsUnsetFromEmpty) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARNVELLE_TEST_VALUE", L"C:\\Users\\Zo\u00EB\\\u65E5.pem"));
  EXPECT_EQ(environment_value("TARNVELLE_TEST_VALUE"), "C:\\Users\\Zo\xC3\xAB\\\xE6\x97\xA5.pem");
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARNVELLE_TEST_VALUE", L""));
  EXPECT_EQ(environment_value("TARNVELLE_TEST_VALUE"), "");
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARNVELLE_TEST_VALUE", nullptr));
  EXPECT_EQ(environment_value("TARNVELLE_TEST_VALUE"), std::nullopt);
  // A 5000-character value must come back whole, not cut short.
  const std::wstring long_value(5000, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARNVELLE_TEST_VALUE", long_value.c_str()));
  EXPECT_EQ(environment_value("TARNVELLE_TEST_VALUE"), std::string(5000, 'x'));
}

// The running executable is a file that surely exists; the second path is expected to be absent.
TEST(Environment, ReadableFiles) {
  EXPECT_TRUE(is_readable_file(executable_path().value()));
  EXPECT_FALSE(is_readable_file("C:\\no\\such\\file.pem"));
}

}  // namespace
}  // namespace tarnvelle::win32
