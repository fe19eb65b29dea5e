#pragma once
// A fixed set of threads running posted jobs in order. The HTTP layer runs request
// handlers here, so a long request never holds up reading and writing other connections.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnvelle::server {

class WorkQueue {
 public:
  explicit WorkQueue(std::size_t threads);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // False once stopping: the caller runs the job itself.
  bool post(std::function<void()> job);
  // Finishes the jobs already posted, then joins the threads.
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarnvelle::server
