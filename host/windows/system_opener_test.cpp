#include "host/windows/system_opener.h"

#include <gtest/gtest.h>

namespace tarnvelle::win32 {
namespace {

// Only refusals are tried: an allowed address would really start the default handler.
TEST(SystemOpener, RefusesWhatTheAllowListRefuses) {
  for (const char* address : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe",
                              "javascript:alert(1)", "ms-settings:privacy", "tarnvelle://oauth/callback",
                              "\\\\server\\share\\run.exe", "calc", "", "https://example.test/\nfile:x"}) {
    SCOPED_TRACE(address);
    auto opened = open_with_default_handler(address);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Only http, https, mailto and tel addresses can be opened outside Tarnvelle.");
  }
}

}  // namespace
}  // namespace tarnvelle::win32
