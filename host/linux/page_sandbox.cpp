/*
 * Decides whether WebKit's page sandbox can run here. It checks WebKit's own disable switch, then
 * that both tools are executable, then runs bwrap once with WebKit's namespaces and mounts and
 * only `true` inside. run_quietly spawns that trial and collects its stderr through a pipe;
 * check_page_sandbox turns the exit status and the first stderr line into the reason.
 * PageSandboxCheck runs the same check on an async thread and hands over its answer once.
 */
#include "host/linux/page_sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace tarnvelle {

namespace {

// Runs `argv` with stdin and stdout on /dev/null; gives its exit status and what it wrote
// to stderr (the first line is enough for a log).
struct RunOutcome {
  int status = -1;
  std::string error_output;
};

Result<RunOutcome> run_quietly(std::vector<std::string> arguments) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the write end duplicated onto fd 2
  // survives, because a dup2 copy does not carry the flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never reach end of file
  // after the child exits.
  close(pipe_fds[1]);
  RunOutcome outcome;
  if (spawned != 0) {
    close(pipe_fds[0]);
    return fail("cannot start " + arguments.front());
  }
  char buffer[512];
  ssize_t count = 0;
  // Reads until end of file and retries on EINTR; once 4096 bytes are held, later chunks are still
  // read but dropped, so the child never blocks on a full pipe.
  while ((count = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0 && outcome.error_output.size() < 4096) outcome.error_output.append(buffer, count);
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives -1, which counts as a refusal.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string first_line(std::string_view text) {
  const auto end = text.find('\n');
  return std::string(text.substr(0, end));
}

}  // namespace

Result<void> check_page_sandbox(const SandboxTools& tools) {
  if (const char* off = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"); off && *off) {
    return fail("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set");
  }
  for (const std::string* tool : {&tools.bwrap, &tools.dbus_proxy}) {
    if (access(tool->c_str(), X_OK) != 0) return fail(*tool + " is not installed");
  }
  TRY_ASSIGN(trial, run_quietly({tools.bwrap, "--unshare-all", "--die-with-parent", "--ro-bind",
                                 "/", "/", "--proc", "/proc", "--dev", "/dev", "--", "true"}));
  if (trial.status != 0) {
    const std::string reason = first_line(trial.error_output);
    return fail("bubblewrap cannot make a sandbox here" + (reason.empty() ? "" : ": " + reason));
  }
  return {};
}

void PageSandboxCheck::start(const SandboxTools& tools) {
  // valid() stays true until take calls get, so a repeated start reuses the pending run.
  if (answer_.valid()) return;
  answer_ = std::async(std::launch::async, [tools] { return check_page_sandbox(tools); });
}

Result<void> PageSandboxCheck::take(const SandboxTools& tools) {
  if (!answer_.valid()) return check_page_sandbox(tools);
  return answer_.get();
}

}  // namespace tarnvelle
