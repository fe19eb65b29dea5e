// Runs the Windows build of tarnvelle-invoke as a separate process (under Wine in the tests,
// in a throwaway prefix: it uses the real session entry and scheme registration).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/windows/process_info.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InvokeOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    invoke_ = fs::path(tarnvelle::win32::executable_path().value()).parent_path() / TARNVELLE_INVOKE_NAME;
    dir_ = fs::temp_directory_path() / ("tarnvelle-invoke-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
    run("clear_session", "");
  }
  void TearDown() override {
    run("clear_session", "");
    fs::remove_all(dir_);
  }

  Outcome run(const std::string& name, const std::string& input) {
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    // cmd.exe drops the outer quotes of a line that starts with one: the whole line is quoted.
    std::string command = "\"\"";
    for (const std::string& part : {invoke_.string(), "\" "s + name + " <\"", (dir_ / "in").string(), "\" >\""s,
                                    (dir_ / "out").string(), "\" 2>\""s, (dir_ / "err").string(), "\"\""s}) {
      command += part;
    }
    const int status = std::system(command.c_str());
    return {status, read_file(dir_ / "out"), read_file(dir_ / "err")};
  }

  fs::path invoke_;
  fs::path dir_;
};

TEST_F(InvokeOnWindows, SessionCommandsRoundTripThroughTheCredentialManager) {
  EXPECT_EQ(run("load_session", "").out, "null\r\n");
  auto saved = run("save_session",
                   R"({"session":{"access_token":"tok","name":"Zo\u00eb","email":"z@example.test","picture":"p"}})");
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.out, "null\r\n");
  EXPECT_EQ(run("load_session", "").out,
            "{\"access_token\":\"tok\",\"name\":\"Zo\xC3\xAB\",\"email\":\"z@example.test\",\"picture\":\"p\"}\r\n");
  EXPECT_EQ(run("clear_session", "").out, "null\r\n");
  EXPECT_EQ(run("load_session", "").out, "null\r\n");
}

TEST_F(InvokeOnWindows, FailuresGoToStandardErrorWithStatusOne) {
  auto refused = run("save_session", R"({"session":{"access_token":"t","name":"n","email":"e","picture":null}})");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("invalid args `session` for command `save_session`"), std::string::npos) << refused.err;
  EXPECT_EQ(run("load_session", "").out, "null\r\n");  // nothing was stored
  EXPECT_EQ(run("no_such_command", "{}").err, "Command no_such_command not found\r\n");
}

TEST_F(InvokeOnWindows, PrepareAuthCallbackRegistersTheRunningExecutable) {
  auto prepared = run("prepare_auth_callback", "");
  ASSERT_EQ(prepared.exit_code, 0) << prepared.err;
  EXPECT_EQ(prepared.out, "null\r\n");
  const fs::path listing = dir_ / "reg.txt";
  ASSERT_EQ(std::system(("reg query \"HKCU\\Software\\Classes\\tarnvelle\\shell\\open\\command\" /ve > \"" +
                         listing.string() + "\"").c_str()),
            0);
  const std::string text = read_file(listing);
  EXPECT_NE(text.find("\"" + invoke_.string() + "\" \"%1\""), std::string::npos) << text;
}

}  // namespace
