// tarnvelle.exe itself, started the way Windows starts it, under Wine: Wine has no WebView2
// runtime, so a first start ends with the failure a user without it reads; --version; and a
// later start hands its deep link to the running copy (this test holds the guard).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_identity_values.h"
#include "host/windows/single_instance.h"
#include "platform/windows/process_info.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_handles.h"

namespace tarnvelle::win32 {
namespace {

// The outcome of one run: the exit status, all ones until it is read, and the text from the output
// and error pipes.
struct Finished {
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string error;
};

// Reads until ReadFile fails or returns nothing, which happens once every write end of the pipe is
// closed.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

std::wstring program() {
  auto self = executable_path();
  EXPECT_TRUE(self);
  return (std::filesystem::u8path(*self).parent_path() / L"tarnvelle.exe").wstring();
}

// Runs tarnvelle.exe with `arguments` (already quoted), its output and errors on pipes,
// pumping this thread's messages meanwhile (the guard's window lives here); gives up after
// a minute.
std::optional<Finished> run_tarnvelle(const std::wstring& arguments) {
  // The pipe handles are inheritable, so the child can write to them; the third field is
  // bInheritHandle.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, error_read = nullptr, error_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 1 << 16) || !CreatePipe(&error_read, &error_write, &inherit, 1 << 16)) {
    ADD_FAILURE() << "no pipes";
    return std::nullopt;
  }
  OwnedHandle owned[] = {OwnedHandle(out_read), OwnedHandle(out_write), OwnedHandle(error_read),
                         OwnedHandle(error_write)};
  // The read ends are kept out of the child, which only needs the write ends.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = error_write;
  // The program path is quoted so a space in it does not split the command line. CreateProcessW
  // needs a writable buffer, hence command.data().
  std::wstring command = L"\"" + program() + L"\" " + arguments;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    ADD_FAILURE() << "cannot start tarnvelle.exe (error " << GetLastError() << ")";
    return std::nullopt;
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  // Closing this process's write ends leaves the child as the only writer, so read_all sees end of
  // file once the child has exited.
  owned[1].reset();
  owned[3].reset();

  // Waits in one-second steps while dispatching this thread's messages. The guard's window lives
  // on this thread and must answer a later start's handover.
  const ULONGLONG deadline = GetTickCount64() + 60000;
  for (;;) {
    HANDLE waited = process.get();
    const DWORD woke = MsgWaitForMultipleObjects(1, &waited, FALSE, 1000, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    // After a minute the child is ended with status 99 and the run counts as failed.
    if (GetTickCount64() > deadline) {
      TerminateProcess(process.get(), 99);
      ADD_FAILURE() << "tarnvelle.exe did not end within a minute";
      return std::nullopt;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  Finished finished;
  GetExitCodeProcess(process.get(), &finished.status);
  // The pipes are read only after the child has ended, so its output and errors are expected to
  // fit in their pipe buffers.
  finished.out = read_all(out_read);
  finished.error = read_all(error_read);
  return finished;
}

TEST(TarnvelleExe, PrintsItsVersion) {
  auto finished = run_tarnvelle(L"--version");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 0u);
  EXPECT_EQ(finished->out, "Tarnvelle " + std::string(kVersion) + "\r\n");
  EXPECT_EQ(finished->error, "");
}

TEST(TarnvelleExe, WithoutTheWebView2RuntimeSaysWhatIsMissingAndWhereToGetIt) {
  // The test's own prefix has no WebView2 runtime, like a Windows without it.
  auto finished = run_tarnvelle(L"");
  ASSERT_TRUE(finished);
  // Prints the error text so the test log shows the message a user would read.
  std::printf("tarnvelle.exe said: %s", finished->error.c_str());
  EXPECT_EQ(finished->status, 1u);
  EXPECT_EQ(finished->out, "");
  EXPECT_TRUE(finished->error.starts_with("failed to run Tarnvelle: ")) << finished->error;
  EXPECT_NE(finished->error.find("WebView2 Runtime"), std::string::npos);
  EXPECT_NE(finished->error.find("is not installed"), std::string::npos);
  EXPECT_NE(finished->error.find("\"Download the WebView2 Runtime\" page"), std::string::npos);
  EXPECT_TRUE(finished->error.ends_with("\r\n"));
  EXPECT_EQ(finished->error.find('\n'), finished->error.size() - 1);  // one line
}

TEST(TarnvelleExe, ALaterStartHandsItsDeepLinkToTheRunningCopy) {
  std::vector<Handover> received;
  // The test claims the guard itself under the application identifier, so the started copy finds
  // it taken and hands its arguments over. The callback collects each handover.
  auto guard = SingleInstanceGuard::claim(kApplicationId, {},
                                          [&](const Handover& handover) { received.push_back(handover); });
  ASSERT_TRUE(guard) << guard.error();
  // A false claim means another copy already holds the guard, and the handover could go there
  // instead.
  ASSERT_TRUE(*guard) << "another copy holds the application's names";

  const std::string link = "tarnvelle://oauth/callback?code=4711&state=x";
  auto finished = run_tarnvelle(L"\"" + *to_utf16(link) + L"\"");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 0u);
  EXPECT_EQ(finished->error, "");
  // The handover is received while run_tarnvelle pumps messages, so it is already recorded by the
  // time the child has ended.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments, std::vector<std::string>{link});
  // Besides its arguments, the handover carries the later start's working directory.
  EXPECT_FALSE(received[0].working_directory.empty());
}

}  // namespace
}  // namespace tarnvelle::win32
