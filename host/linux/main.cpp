// The Tarnvelle desktop application.
#include <cstdio>

#include "host/linux/application.h"

int main(int argc, char** argv) {
  tarnvelle::Result<int> status = tarnvelle::run_application(argc, argv);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().c_str());
    return 1;
  }
  return *status;
}
