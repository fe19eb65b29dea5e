#pragma once
// The HTTP(S) face of the service on an event-driven server (libmicrohttpd, epoll): a few
// threads wait on many sockets, so slow or idle clients hold a socket, never a thread.
// Checks framing, methods and bearer tokens from the request head, bounds bodies while
// they arrive, and gives every failure a JSON error body. Serves until stopped.
// On plain HTTP the head guard (head_guard.h) reads every request's framing as sent before
// the library parses it; over TLS only the library's parsed headers are checked.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/result.h"
#include "reference_server/api.h"
#include "reference_server/http/work_queue.h"

struct MHD_Daemon;

namespace tarnvelle::server {

class HeadGuard;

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
  // One address's share; every loopback client shares 127.0.0.1 (the app needs a few).
  std::size_t max_connections_per_client = 64;
  unsigned idle_timeout_seconds = 30;
  // A request head (request line and headers) must be in whole this long after the
  // connection opened or its request line came; a head trickling in is cut off.
  unsigned head_deadline_seconds = 10;
  // A request body still arriving after this long is refused (a trickle keeps a socket
  // busy without ever being idle).
  unsigned body_deadline_seconds = 60;
  // After the grace, a body must have come at this average rate at least, or it is cut off.
  unsigned body_grace_seconds = 10;
  std::size_t min_body_bytes_per_second = 4 * 1024;
  // All bodies being received at once; past it new bodies are answered 503. A sixteenth
  // is kept for requests without sign-in (small bodies), so a flood of signed-in uploads
  // cannot refuse them.
  std::size_t max_body_memory_bytes = 256 * 1024 * 1024;
  // The share of it one account, and one client address, may hold at once.
  std::size_t max_body_memory_per_account = 32 * 1024 * 1024;
  std::size_t max_body_memory_per_client = 64 * 1024 * 1024;
};

// Whose body memory a reservation counts against.
struct BodyOwner {
  std::int64_t account = 0;  // 0: no sign-in
  std::string address;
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
  bool reserve_body_memory(std::size_t bytes, const BodyOwner& owner);
  void release_body_memory(std::size_t bytes, const BodyOwner& owner);

  // The connections the library holds, for the head deadline, the least body rate and
  // room in a nearly full table. Phases move as the callbacks see a request go by.
  enum class Phase { opened, head, body, answering, waiting };
  struct Connection {
    int fd = -1;
    Phase phase = Phase::opened;
    std::chrono::steady_clock::time_point since;
    std::size_t received = 0;  // body bytes in this phase
    bool dropped = false;      // shut down here; the library closes it soon
  };
  // Each connection's key in the table is lent to the library as its socket context.
  std::uint64_t connection_opened(int fd);
  void connection_closed(std::uint64_t key);
  void connection_moved(std::uint64_t key, Phase phase);
  void connection_received(std::uint64_t key, std::size_t bytes);

 private:
  Api& api_;
  HttpSettings settings_;
  std::unique_ptr<WorkQueue> handlers_;
  struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const;
  };
  std::unique_ptr<MHD_Daemon, DaemonStop> daemon_;
  // On plain HTTP, reads every request head as sent before the library does (see
  // head_guard.h); over TLS the library reads the socket itself.
  std::unique_ptr<HeadGuard> guard_;
  int port_ = 0;
  // Cuts connections past the head deadline or below the least body rate, a few times a second.
  void watch_connections();
  // Drops the oldest connections still waiting for a head while the table is nearly full
  // (the caller holds connections_mutex_).
  void make_room();

  std::mutex body_memory_mutex_;
  std::size_t body_memory_ = 0;
  std::map<std::int64_t, std::size_t> body_memory_by_account_;
  std::map<std::string, std::size_t> body_memory_by_address_;

  std::mutex connections_mutex_;
  std::condition_variable watch_cv_;
  bool watching_ = false;
  std::uint64_t next_connection_ = 1;
  std::map<std::uint64_t, Connection> connections_;  // oldest first
  std::thread watcher_;
  std::mutex stop_mutex_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
};

}  // namespace tarnvelle::server
