#pragma once
// The HTTP(S) face of the service: routes, bearer checks, the body size limit and JSON
// error bodies for every failure status. Runs on its own thread pool until stopped.

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "analytics/result.h"
#include "server/api.h"

namespace httplib {
class Server;
}

namespace tarnvelle::server {

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0 picks a free port
  std::string cert_file;  // both set: HTTPS
  std::string key_file;
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  std::size_t threads = 8;
};

class HttpServer {
 public:
  HttpServer(Api& api, HttpSettings settings);
  ~HttpServer();

  // Binds the socket; the base URL is known from here on.
  Result<void> bind();
  // Serves until stop(); returns when the server has stopped.
  void run();
  // Binds and serves on a background thread (tests).
  Result<void> start_background();
  void stop();

  int port() const { return port_; }
  std::string base_url() const;

 private:
  void install_routes();

  Api& api_;
  HttpSettings settings_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  int listening_socket_ = -1;  // the bound socket, to widen its queue of waiting connections
};

}  // namespace tarnvelle::server
