// The Tarnvelle desktop application.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "host/linux/application.h"

int main(int argc, char** argv) {
  // Worker threads would each get a heap arena of their own that keeps what they freed;
  // two arenas hold the app's few concurrent requests with far less idle memory.
  mallopt(M_ARENA_MAX, 2);
  // Blocks from 128 KiB up (bridge arguments and answers, whole portfolios) get pages of
  // their own that go back when freed. A fixed threshold also keeps the allocator from
  // raising it after each large free and serving the next large text from the heap, where
  // it leaves holes that stay resident (about 2 MB at rest after 1,000 holdings).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  tarnvelle::Result<int> status = tarnvelle::run_application(argc, argv);
  if (!status) std::fprintf(stderr, "%s\n", status.error().c_str());
  std::fflush(nullptr);
  // No static destruction while worker threads may still run a command.
  std::_Exit(status ? *status : 1);
}
