/*
 * Runs a task on a new thread with a chosen stack size and waits for it to end, so the caller
 * blocks as if it had run the task itself.
 */
#include "host/linux/large_stack_thread.h"

#include <pthread.h>

namespace tarnvelle {

namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Result<void> run_on_large_stack(const std::function<void()>& work, std::size_t stack_bytes) {
  const Failure failure = fail("unable to create thread with 8MiB stack");
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return failure;
  pthread_t thread;
  bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                 pthread_create(&thread, &attributes, run_work,
                                const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) return failure;
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tarnvelle
