// Runs the Windows build of tarnvelle-invoke as a separate process (under Wine in the tests,
// in a throwaway prefix: it uses the real session entry and scheme registration).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows/process_info.h"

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
    // The tool is expected in the same directory as this test executable.
    invoke_ = fs::path(tarnvelle::win32::executable_path().value()).parent_path() / TARNVELLE_INVOKE_NAME;
    // The process id keeps concurrent runs in separate directories.
    dir_ = fs::temp_directory_path() / ("tarnvelle-invoke-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
    // The session commands use the real session entry, so it is cleared both before and after each
    // test to keep tests independent.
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
    // Builds ""invoke" name <"in" >"out" 2>"err"", where the outer pair of quotes is the one
    // cmd.exe removes.
    for (const std::string& part : {invoke_.string(), "\" "s + name + " <\"", (dir_ / "in").string(), "\" >\""s,
                                    (dir_ / "out").string(), "\" 2>\""s, (dir_ / "err").string(), "\"\""s}) {
      command += part;
    }
    const int status = std::system(command.c_str());
    // On Windows std::system returns the command's exit code, so the status is used as the exit
    // code without decoding.
    return {status, read_file(dir_ / "out"), read_file(dir_ / "err")};
  }

  fs::path invoke_;
  fs::path dir_;
};

TEST_F(InvokeOnWindows, SessionCommandsRoundTripThroughTheCredentialManager) {
  // Standard output is in text mode on Windows, so each line ends in \r\n.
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
  // The refused save left nothing stored.
  EXPECT_EQ(run("load_session", "").out, "null\r\n");  // nothing was stored
  EXPECT_EQ(run("no_such_command", "{}").err, "Command no_such_command not found\r\n");
}

TEST_F(InvokeOnWindows, PrepareAuthCallbackRegistersTheRunningExecutable) {
  auto prepared = run("prepare_auth_callback", "");
  ASSERT_EQ(prepared.exit_code, 0) << prepared.err;
  EXPECT_EQ(prepared.out, "null\r\n");
  const fs::path listing = dir_ / "reg.txt";
  // /ve queries the key's default value, the command line the scheme opens; the expected value is
  // the quoted tool path followed by "%1".
  ASSERT_EQ(std::system(("reg query \"HKCU\\Software\\Classes\\tarnvelle\\shell\\open\\command\" /ve > \"" +
                         listing.string() + "\"").c_str()),
            0);
  const std::string text = read_file(listing);
  EXPECT_NE(text.find("\"" + invoke_.string() + "\" \"%1\""), std::string::npos) << text;
}

// The sign-in code of the newest message in the reference service's outbox.
std::string last_sign_in_code(const std::string& outbox) {
  const std::string text = read_file(outbox);
  const std::string marker = "sign-in code is ";
  // rfind picks the last marker, so the newest message wins; the result is empty when no message
  // is found, which the caller's size check of 4 rejects.
  const auto at = text.rfind(marker);
  return at == std::string::npos ? "" : text.substr(at + marker.size(), 4);
}

// The same commands over WinHTTP against the reference service that scripts/test-windows
// starts on loopback: sign in by e-mail code, read the portfolio, sign out on the service.
TEST_F(InvokeOnWindows, SignsInAndReadsThePortfolioFromTheReferenceService) {
  const char* service = std::getenv("TARNVELLE_TEST_SERVICE_URL");
  const char* outbox = std::getenv("TARNVELLE_TEST_SERVICE_OUTBOX");
  ASSERT_TRUE(service && outbox) << "run under scripts/test-windows, which starts the reference service";
  // Set in this process so that each child started through std::system inherits it and sends its
  // requests to the reference service.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TARNVELLE_API_BASE_URL",
                                      std::wstring(service, service + std::strlen(service)).c_str()));

  // A fixed PKCE pair: the challenge is base64url(SHA-256(verifier)) without padding.
  const std::string verifier = "windows-test-verifier-0123456789-abcdefghijklmnopqrstuvwxyz";
  const std::string challenge = "URW0UaTNR9g4LqWmQegsEAd_0QAeLdRzP08-jx7J8Yc";
  auto started = run("request_email_code",
                     R"({"email":"demo@tarnvelle.local","codeChallenge":")" + challenge + R"("})");
  ASSERT_EQ(started.exit_code, 0) << started.err;
  const std::string code = last_sign_in_code(outbox);
  ASSERT_EQ(code.size(), 4u);

  auto wrong = run("verify_email_code",
                   R"({"email":"demo@tarnvelle.local","code":")" + code + R"(","codeVerifier":"not-the-verifier-but-long-enough-to-count-0123"})");
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_NE(wrong.err.find("The code verifier does not match this sign-in."), std::string::npos) << wrong.err;

  auto verified = run("verify_email_code",
                      R"({"email":"demo@tarnvelle.local","code":")" + code + R"(","codeVerifier":")" + verifier + R"("})");
  ASSERT_EQ(verified.exit_code, 0) << verified.err;
  const std::string token_key = R"("access_token":")";
  const auto token_at = verified.out.find(token_key);
  ASSERT_NE(token_at, std::string::npos) << verified.out;
  // Takes the text between the opening quote after access_token and the next quote, which assumes
  // the token has no escaped quote.
  const std::string token =
      verified.out.substr(token_at + token_key.size(), verified.out.find('"', token_at + token_key.size()) - token_at - token_key.size());

  auto portfolio = run("get_portfolio", R"({"token":")" + token + R"("})");
  ASSERT_EQ(portfolio.exit_code, 0) << portfolio.err;
  EXPECT_NE(portfolio.out.find(R"("holdings":[{)"), std::string::npos) << portfolio.out.substr(0, 200);

  EXPECT_EQ(run("logout_remote", R"({"token":")" + token + R"("})").exit_code, 0);
  // After logout_remote the same token must be refused by the service, so get_portfolio fails with
  // no output.
  auto after = run("get_portfolio", R"({"token":")" + token + R"("})");
  EXPECT_EQ(after.exit_code, 1);
  EXPECT_EQ(after.out, "");
  // Removes the override so that later tests in this process use the default base URL.
  SetEnvironmentVariableW(L"TARNVELLE_API_BASE_URL", nullptr);
}

}  // namespace
