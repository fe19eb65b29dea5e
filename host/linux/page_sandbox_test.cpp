// The sandbox check against stand-in tools: a missing tool, a bwrap that refuses (as one
// does where user namespaces are off) and one that works.
#include "host/linux/page_sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnvelle {
namespace {

class PageSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnvelle-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    proxy_ = tool("xdg-dbus-proxy", "exit 0");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string tool(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string dir_;
  std::string proxy_;
};

TEST_F(PageSandboxTest, WorkingToolsAllowTheSandbox) {
  // The trial gets the namespaces WebKit asks for and runs `true` inside.
  const std::string bwrap = tool("bwrap", R"(for a; do last=$a; done; [ "$1" = --unshare-all ] && [ "$last" = true ])");
  EXPECT_TRUE(check_page_sandbox({bwrap, proxy_}));
}

TEST_F(PageSandboxTest, RefusalsGiveTheReason) {
  const std::string refusing =
      tool("bwrap", "echo 'bwrap: setting up uid map: Permission denied' >&2\necho more >&2\nexit 1");
  auto refused = check_page_sandbox({refusing, proxy_});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "bubblewrap cannot make a sandbox here: bwrap: setting up uid map: Permission denied");

  auto no_bwrap = check_page_sandbox({dir_ + "/missing-bwrap", proxy_});
  ASSERT_FALSE(no_bwrap);
  EXPECT_EQ(no_bwrap.error(), dir_ + "/missing-bwrap is not installed");

  auto no_proxy = check_page_sandbox({refusing, dir_ + "/missing-proxy"});
  ASSERT_FALSE(no_proxy);
  EXPECT_EQ(no_proxy.error(), dir_ + "/missing-proxy is not installed");
}

TEST_F(PageSandboxTest, WebKitsOwnSwitchIsReported) {
  const std::string bwrap = tool("bwrap", "exit 0");
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  auto refused = check_page_sandbox({bwrap, proxy_});
  unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
}

}  // namespace
}  // namespace tarnvelle
