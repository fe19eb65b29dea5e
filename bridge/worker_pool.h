#pragma once
// Threads that run queued tasks; tasks may finish in any order. The pool starts with a
// few threads and adds one whenever a task would otherwise wait behind busy ones, so any
// number of tasks run at once; threads stay for later tasks.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnvelle {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);  // threads at start; 0: one per core, at least 4
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t waiting_ = 0;  // threads waiting for a task
  bool stopping_ = false;
};

}  // namespace tarnvelle
