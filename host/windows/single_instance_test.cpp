/*
 * Runs the guard across real processes. The test executable starts itself again with
 * `--second-copy` and an identifier, in a temporary folder. Meanwhile this thread pumps messages,
 * so the guard's window can take the hand-over while the child waits. The child's exit status
 * shows which path it took. A plain STATIC window stands in for the main window when testing
 * accept_second_start.
 */
#include "host/windows/single_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/windows/process_info.h"
#include "host/windows/second_start.h"
#include "platform/windows/wide_text.h"

namespace tarnvelle::win32 {
namespace {

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only in front of a quote, plus one more to escape the quote itself.
    // `a\"b` becomes `"a\\\"b"`, while `a\b` keeps its single backslash.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled so the closing quote is not escaped: `x\` becomes `"x\\"`.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A unique application identifier per test, so tests never meet a real copy or each other.
std::string test_identifier() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The test name keeps tests apart, and the process id keeps runs at the same time apart.
  return "com.tarnvelle.test." + std::string(info->name()) + "." + std::to_string(GetCurrentProcessId());
}

// Pumps this thread's messages (the guard's window lives here) until `process` ends.
DWORD wait_pumping(HANDLE process) {
  for (;;) {
    // The call wakes when the process ends or when input arrives. Any other result, the 30-second
    // timeout included, gives the sentinel. Without this pumping, the child's synchronous send
    // would never be answered.
    DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, 30000, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    if (woke != WAIT_OBJECT_0 + 1) return 0xFFFFFFFF;  // timed out
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // The sentinel stays if GetExitCodeProcess fails.
  DWORD status = 0xFFFFFFFF;
  GetExitCodeProcess(process, &status);
  return status;
}

// Starts this test program as a later copy of the application `id`, in `folder`.
DWORD run_second_copy(const std::string& id, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder) {
  auto self = executable_path();
  EXPECT_TRUE(self);
  // The command line is the quoted executable, `--second-copy`, the quoted id, then each argument
  // quoted so the child reads them back unchanged.
  std::wstring command = quoted(*to_utf16(*self)) + L" --second-copy " + quoted(*to_utf16(id));
  for (const std::string& argument : arguments) command += L" " + quoted(*to_utf16(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // `folder` becomes the child's working directory, which the hand-over then reports.
  // CreateProcessW needs a writable command buffer, hence `data()`.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(),
                      &startup, &started)) {
    ADD_FAILURE() << "cannot start the second copy";
    return 0xFFFFFFFF;
  }
  // Both handles are closed on return, including when the wait times out.
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  return wait_pumping(process.get());
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / std::filesystem::u8path("tarnvelle-z\xC3\xB6-start");
    std::filesystem::create_directories(folder_);
  }
  // Removed after each test, so every test starts from an empty folder.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(SingleInstance, ASecondCopyHandsItsArgumentsOverAndExitsZero) {
  const std::string id = test_identifier();
  std::vector<Handover> received;
  // This process is the first copy, so its own hand-over is empty and is never sent.
  auto guard = SingleInstanceGuard::claim(id, {}, [&](const Handover& handover) { received.push_back(handover); });
  ASSERT_TRUE(guard) << guard.error();
  // A non-null guard means this process now holds the names.
  ASSERT_TRUE(*guard);

  // The arguments contain spaces, quotes, a trailing backslash and non-ASCII bytes, so they test
  // both the quoting and the UTF-8/UTF-16 round trip.
  const std::vector<std::string> arguments = {"tarnvelle://oauth/callback?code=ab\xC3\xA7&state=x y",
                                              "--flag", "with \"quotes\" and \\"};
  EXPECT_EQ(run_second_copy(id, arguments, folder_), 0u);
  // The handler ran on this thread during wait_pumping, so `received` is filled by the time the
  // child has exited.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments, arguments);
  // Compared as paths, so two spellings of the same folder compare equal.
  EXPECT_EQ(std::filesystem::u8path(received[0].working_directory), folder_);
}

TEST_F(SingleInstance, TheFirstCopyKeepsTheNamesAndOthersStayApart) {
  const std::string id = test_identifier();
  // Nobody holds the names: the started copy becomes the first one itself (status 3).
  EXPECT_EQ(run_second_copy(id, {"tarnvelle://x"}, folder_), 3u);
  // The child has exited and released the mutex, so this process can claim the names now.
  auto guard = SingleInstanceGuard::claim(id, {}, nullptr);
  ASSERT_TRUE(guard) << guard.error();
  EXPECT_TRUE(*guard);
  // Another application's identifier is another application.
  EXPECT_EQ(run_second_copy(id + ".other", {}, folder_), 3u);
}

TEST(SecondStart, DeliversDeepLinksAndBringsTheWindowForward) {
  HWND window = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(window);
  OwnedWindow owned(window);
  // Created without WS_VISIBLE, so becoming visible below proves that bring_forward ran.
  ASSERT_FALSE(IsWindowVisible(window));

  std::vector<std::vector<std::string>> delivered;
  const Handover handover{{"--flag", "tarnvelle://oauth/callback?code=1", "https://example.test/",
                           "TARNVELLE://oauth/callback?code=2", "tarnvelle:no-slashes"},
                          "C:\\"};
  accept_second_start(handover, [&](std::vector<std::string> addresses) { delivered.push_back(addresses); },
                      window);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], (std::vector<std::string>{"tarnvelle://oauth/callback?code=1",
                                                    "TARNVELLE://oauth/callback?code=2"}));
  EXPECT_TRUE(IsWindowVisible(window));

  // No addresses: no event, and no window yet is fine.
  accept_second_start({{"--flag"}, "C:\\"}, [&](std::vector<std::string> addresses) { delivered.push_back(addresses); },
                      nullptr);
  // Still one delivery: with no addresses the sink is not called, and a null window is skipped.
  EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
}  // namespace tarnvelle::win32
