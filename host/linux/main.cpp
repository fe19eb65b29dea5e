// The Tarnvelle desktop application.
#include <cstdio>
#include <cstdlib>

#include "host/linux/application.h"

int main(int argc, char** argv) {
  tarnvelle::Result<int> status = tarnvelle::run_application(argc, argv);
  if (!status) std::fprintf(stderr, "%s\n", status.error().c_str());
  std::fflush(nullptr);
  // No static destruction while worker threads may still run a command.
  std::_Exit(status ? *status : 1);
}
