#pragma once
// The real tarnvelle-server as a child process: started with arguments (and optionally a
// file-size limit, as a full disk would impose), read for its base URL, stopped or killed.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnvelle::server::testing {

struct Child {
  pid_t pid = -1;
  std::string base_url;  // empty when it did not start
};

// Starts the server; with `file_size_limit` above 0 no file it writes may grow past that many
// bytes (a soft limit the parent can raise later with set_file_size_limit).
Child start_child(const std::vector<std::string>& args, long file_size_limit = 0);
// SIGTERM and wait; the wait status.
int stop_child(const Child& child);
// SIGKILL and wait.
void kill_child(const Child& child);
bool set_file_size_limit(const Child& child, long bytes);

}  // namespace tarnvelle::server::testing
