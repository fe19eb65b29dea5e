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

TEST_F(PageSandboxTest, ACheckStartedAheadGivesItsAnswerOnceThenChecksAgain) {
  // The stand-in counts its runs, so the test sees which answers came from the run ahead.
  const std::string runs = dir_ + "/runs";
  const std::string bwrap = tool("bwrap", "echo run >> " + runs + "\necho 'bwrap: no namespaces' >&2\nexit 1");
  const auto run_count = [&] {
    std::ifstream in(runs);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  };
  const std::string refusal = "bubblewrap cannot make a sandbox here: bwrap: no namespaces";

  PageSandboxCheck ahead;
  ahead.start({bwrap, proxy_});
  ahead.start({bwrap, proxy_});  // a second start while one runs adds no run
  auto first = ahead.take({bwrap, proxy_});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), refusal);
  EXPECT_EQ(run_count(), 1);

  auto again = ahead.take({bwrap, proxy_});  // taken already: checked now
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), refusal);
  EXPECT_EQ(run_count(), 2);

  PageSandboxCheck never_started;
  EXPECT_FALSE(never_started.take({bwrap, proxy_}));
  EXPECT_EQ(run_count(), 3);
}

}  // namespace
}  // namespace tarnvelle
