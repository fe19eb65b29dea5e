#pragma once
// Test peer: an HTTPS server on 127.0.0.1 (free port) with a certificate made at start,
// answering every request with whatever the test scripts, and recording what it received.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnvelle::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case

  std::optional<std::string> header(const std::string& lower_name) const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  bool break_off_body = false;  // announce the body's length, send part of it, hang up
  bool chunked = false;         // send the body in chunks, its length unannounced
};

// A folder that removes itself.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class LoopbackHttpsServer {
 public:
  LoopbackHttpsServer();
  // Another origin (its own port) with the certificate of `same_certificate_as`, so that a
  // client trusting that one reaches this one too.
  explicit LoopbackHttpsServer(const LoopbackHttpsServer* same_certificate_as);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::string base_url() const;        // https://127.0.0.1:<port>
  const std::string& ca_file() const;  // the server's certificate, to trust it
  int port() const { return port_; }

  void reply(ScriptedReply reply);
  void reply_with(std::function<ScriptedReply(const ReceivedRequest&)> script);
  std::vector<ReceivedRequest> received() const;
  ReceivedRequest last() const;

 private:
  struct Impl;
  void start(const std::string& key_file);

  TempDir dir_;
  std::string ca_file_;
  std::string key_file_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::function<ScriptedReply(const ReceivedRequest&)> script_;
  std::vector<ReceivedRequest> received_;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

// A TCP listener on 127.0.0.1 that accepts connections and closes them at once.
class HangingUpListener {
 public:
  HangingUpListener();
  ~HangingUpListener();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int unused_loopback_port();

}  // namespace tarnvelle::testing
