#pragma once
// The HTTP(S) face of the service on an event-driven server (libmicrohttpd, epoll): a few
// threads wait on many sockets, so slow or idle clients hold a socket, never a thread.
// Checks framing, methods and bearer tokens from the request head, bounds bodies while
// they arrive, and gives every failure a JSON error body. Serves until stopped.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "reference_server/api.h"
#include "reference_server/http/work_queue.h"

struct MHD_Daemon;

namespace tarnvelle::server {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::string cert_file;  // both set: HTTPS
  std::string key_file;
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  // Endpoints that need no sign-in take small bodies only: anyone can send them.
  std::size_t open_body_bytes = 8 * 1024;
  std::size_t threads = 8;  // run request handlers; two more threads wait on the sockets
  std::size_t max_connections = 1000;
  // One address's share; every loopback client shares 127.0.0.1, so this stays generous.
  std::size_t max_connections_per_client = 256;
  unsigned idle_timeout_seconds = 30;
  // A request body still arriving after this long is refused (a trickle keeps a socket
  // busy without ever being idle).
  unsigned body_deadline_seconds = 60;
  // All bodies being received at once; past it new bodies are answered 503.
  std::size_t max_body_memory_bytes = 256 * 1024 * 1024;
};

class HttpServer {
 public:
  HttpServer(Api& api, HttpSettings settings);
  ~HttpServer();

  // Binds the socket and starts serving; the base URL is known from here on.
  Result<void> bind();
  // Waits until stop().
  void run();
  // Binds and serves (tests).
  Result<void> start_background() { return bind(); }
  void stop();

  int port() const { return port_; }
  std::string base_url() const;

  // Used by the request callbacks.
  struct Exchange;
  const HttpSettings& settings() const { return settings_; }
  Api& api() { return api_; }
  WorkQueue& handlers() { return *handlers_; }
  bool reserve_body_memory(std::size_t bytes);
  void release_body_memory(std::size_t bytes);

 private:
  Api& api_;
  HttpSettings settings_;
  std::unique_ptr<WorkQueue> handlers_;
  struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const;
  };
  std::unique_ptr<MHD_Daemon, DaemonStop> daemon_;
  int port_ = 0;
  std::atomic<std::size_t> body_memory_{0};
  std::mutex stop_mutex_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
};

}  // namespace tarnvelle::server
