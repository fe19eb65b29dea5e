#pragma once
// Stands in front of the HTTP library on plain-HTTP listening: accepts each connection
// itself, hands the library one end of a socket pair (with the client's real address, so
// per-client limits still count the client) and relays bytes both ways. Every byte the
// client sends passes a RequestScanner first, so each request head of the connection, the
// first and every later one, is read exactly as sent before the library reads it; on the
// first byte that breaks the framing the client's bytes stop, the library's replies to the
// requests before it still go out, then one JSON refusal, and the connection closes.
// A few threads serve all connections; each holds its connections alone (no locks), and a
// connection holds at most one read's worth of bytes per direction while a side is slow.

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "reference_server/common/file_descriptor.h"
#include "reference_server/http/request_scanner.h"

namespace tarnvelle::server {

// The bytes of the guard's own reply to a refused stream: JSON, and the connection closes.
std::string refusal_bytes(const StreamFault& fault);

class HeadGuard {
 public:
  // Gives the library its end of a new connection; false when the library refused it
  // (it closes `service_end` either way).
  using HandOver = std::function<bool(int service_end, const sockaddr* client, socklen_t length)>;

  // Past `max_connections` open connections new ones wait in the listening queue until one
  // closes (the library must never be handed more than its table holds: it drops them
  // badly). Connections that only wait to close after their last reply do not count.
  HeadGuard(FileDescriptor listener, HandOver hand_over, std::size_t threads, std::size_t max_connections);
  ~HeadGuard();
  HeadGuard(const HeadGuard&) = delete;
  HeadGuard& operator=(const HeadGuard&) = delete;

  Result<void> start();
  // Closes the listening socket and every connection; returns once the threads are done.
  void stop();

 private:
  class Worker;
  FileDescriptor listener_;
  HandOver hand_over_;
  std::size_t thread_count_;
  std::size_t max_connections_;
  std::atomic<std::size_t> open_{0};
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace tarnvelle::server
