// Runs the built tarnvelle-invoke as a separate process and checks what it prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// exit_code is -1 when the process did not exit normally.
struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Invoke : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string holds the created
    // directory afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnvelle-invoke-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Outcome run(const std::string& name, const std::string& input) {
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    // TARNVELLE_INVOKE_PATH is a string literal that joins the adjacent literal; the paths are
    // single-quoted for the shell, but name is not, and the three redirections let stdout and
    // stderr be compared separately.
    std::string command = "'" TARNVELLE_INVOKE_PATH "' " + name + " <'" + (dir_ / "in").string() +
                          "' >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir_ / "out"),
            read_file(dir_ / "err")};
  }

  std::filesystem::path dir_;
};

TEST_F(Invoke, PrintsTheResultAndExitsZero) {
  auto outcome = run("analyze_holdings", R"({"holdings":[]})");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.out,
            R"({"total_market_value_usd":0,"total_bought_cost_usd":0,"total_net_usd":0,)"
            R"("total_return_percent":0,"positions":[],"by_market":[],"by_sector":[],"by_broker":[]})"
            "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Invoke, PrintsFailureTextsAndExitsOne) {
  struct Case {
    const char* name;
    const char* input;
    const char* err;
  } cases[] = {
      {"no_such_command", "{}", "Command no_such_command not found\n"},
      // Empty input is the empty argument object.
      {"analyze_holdings", "",
       "invalid args `holdings` for command `analyze_holdings`: command analyze_holdings missing "
       "required key holdings\n"},
  };
  for (const auto& c : cases) {
    auto outcome = run(c.name, c.input);
    EXPECT_EQ(outcome.exit_code, 1) << c.name;
    EXPECT_EQ(outcome.out, "") << c.name;
    EXPECT_EQ(outcome.err, c.err) << c.name;
  }
}

TEST_F(Invoke, ListsEveryCommandNameOneALine) {
  auto outcome = run("--list", "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.err, "");
  std::size_t lines = 0;
  for (char c : outcome.out) lines += c == '\n' ? 1 : 0;
  // 24 is the number of command names the table answers; adding or removing a command changes this
  // count.
  EXPECT_EQ(lines, 24u);
  EXPECT_NE(outcome.out.find("analyze_holdings\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("save_portfolio\n"), std::string::npos);
}

}  // namespace
