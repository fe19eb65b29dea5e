#include "host/linux/shell_options.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

TEST(ShellOptions, SwitchesAreOffUnlessGiven) {
  ShellOptions plain = read_shell_options({"tarnvelle", "tarnvelle://oauth/callback?code=x"});
  EXPECT_FALSE(plain.automation);
  EXPECT_FALSE(plain.gpu);
  EXPECT_FALSE(plain.version);
#ifdef NDEBUG
  EXPECT_FALSE(plain.devtools);
#else
  EXPECT_TRUE(plain.devtools);
#endif
  ShellOptions all = read_shell_options({"tarnvelle", "--automation", "--devtools", "--gpu", "--version"});
  EXPECT_TRUE(all.automation);
  EXPECT_TRUE(all.devtools);
  EXPECT_TRUE(all.gpu);
  EXPECT_TRUE(all.version);
  // Only the exact switches count: an address that contains one is not a switch.
  ShellOptions inside = read_shell_options({"tarnvelle://x?--automation", "--automation=no"});
  EXPECT_FALSE(inside.automation);
}

}  // namespace
}  // namespace tarnvelle
