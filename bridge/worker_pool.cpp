#include "bridge/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace tarnvelle {

WorkerPool::WorkerPool(unsigned threads) {
  // Service commands mostly wait on the network, so more threads than cores pays off.
  if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Each waiting thread takes one queued task. A task that none of them will take gets a
    // thread of its own: requests have no timeout, so a call that never answers must not
    // hold up the calls after it.
    if (tasks_.size() > waiting_) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to spare: the task waits for one of the running threads.
      }
    }
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++waiting_;
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --waiting_;
    if (tasks_.empty()) return;  // stopping, and every queued task has run
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the task holds goes before the next wait
    lock.lock();
  }
}

}  // namespace tarnvelle
