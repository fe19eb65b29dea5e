/*
 * Checks that run_on_large_stack runs its work on another thread with at least kStartupStackBytes
 * of stack, and that a thread it cannot create gives the fixed failure text while the work never
 * runs.
 */
#include "host/linux/large_stack_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>
#include <thread>

namespace tarnvelle {
namespace {

// Asks glibc for the calling thread's own stack attributes, so when called inside the work it
// measures the worker's stack.
std::size_t current_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(RunOnLargeStack, RunsTheWorkOnAnotherThreadWithAnEightMebibyteStack) {
  std::thread::id worker;
  std::size_t stack = 0;
  auto result = run_on_large_stack([&] {
    worker = std::this_thread::get_id();
    stack = current_stack_size();
  });
  ASSERT_TRUE(result);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_GE(stack, kStartupStackBytes);
}

TEST(RunOnLargeStack, ReportsAThreadThatCannotBeCreated) {
  bool ran = false;
  auto result = run_on_large_stack([&] { ran = true; }, std::numeric_limits<std::size_t>::max() / 2);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unable to create thread with 8MiB stack");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarnvelle
