/*
 * Runs the server binary in a forked child whose stdout is piped back to this process, and takes
 * the first line it prints as its base URL. The stop and kill helpers signal the child and reap
 * it, and set_file_size_limit can later move the child's file-size cap.
 */
#include "reference_server/tests/child_server.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnvelle::server::testing {

Child start_child(const std::vector<std::string>& args, long file_size_limit) {
  int pipe_fds[2];
  // If the pipe cannot be made, the result is a default Child with pid -1 and an empty base_url.
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's stdout becomes the pipe's write end, so whatever the server prints first reaches
    // the parent's read loop below.
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (file_size_limit > 0) {
      // A write past the limit fails with EFBIG instead of ending the process, as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      // Only the soft cap is set and the hard cap stays unlimited, so set_file_size_limit can
      // raise it again on the running child.
      rlimit limit{static_cast<rlim_t>(file_size_limit), RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    static std::string program = TARNVELLE_SERVER_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Stop with the test process, whatever happens to it.
    alarm(120);
    execv(program.c_str(), argv.data());
    // This line runs only if execv fails; the pipe then closes with nothing written, and the
    // parent gets an empty base_url.
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string line;
  char c;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipe_fds[0]);
  return Child{pid, line};
}

int stop_child(const Child& child) {
  kill(child.pid, SIGTERM);
  int status = 0;
  // The raw wait status is returned for the caller to inspect with the WIFEXITED and WEXITSTATUS
  // macros.
  waitpid(child.pid, &status, 0);
  return status;
}

void kill_child(const Child& child) {
  kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
}

bool set_file_size_limit(const Child& child, long bytes) {
  // A byte count of zero or less removes the cap. Soft and hard are both set, with the hard cap
  // unlimited.
  rlimit limit{bytes > 0 ? static_cast<rlim_t>(bytes) : RLIM_INFINITY, RLIM_INFINITY};
  return prlimit(child.pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

}  // namespace tarnvelle::server::testing
