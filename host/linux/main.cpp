// The Tarnvelle desktop application.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "host/linux/application.h"

int main(int argc, char** argv) {
  // Worker threads would each get a heap arena of their own that keeps what they freed;
  // two arenas hold the app's few concurrent requests with far less idle memory.
  mallopt(M_ARENA_MAX, 2);
  tarnvelle::Result<int> status = tarnvelle::run_application(argc, argv);
  if (!status) std::fprintf(stderr, "%s\n", status.error().c_str());
  std::fflush(nullptr);
  // No static destruction while worker threads may still run a command.
  std::_Exit(status ? *status : 1);
}
