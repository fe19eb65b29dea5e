// The shell tests' program. Started with --second-copy ID ARGS... it plays a later start
// of the application named ID: it claims the single-instance guard and exits 0 when it
// handed its arguments over, 3 when it found no running copy, 1 on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/windows/process_info.h"
#include "host/windows/single_instance.h"

namespace {

int play_second_copy() {
  auto arguments = tarnvelle::win32::command_line_arguments();
  auto directory = tarnvelle::win32::working_directory();
  if (!arguments || !directory || arguments->size() < 2) return 1;
  const std::string id = (*arguments)[1];
  tarnvelle::win32::Handover handover{{arguments->begin() + 2, arguments->end()}, *directory};
  auto guard = tarnvelle::win32::SingleInstanceGuard::claim(id, handover, nullptr);
  if (!guard) {
    std::fprintf(stderr, "%s\n", guard.error().c_str());
    return 1;
  }
  return *guard ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--second-copy") return play_second_copy();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
