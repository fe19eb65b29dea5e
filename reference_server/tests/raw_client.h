#pragma once
// A plain TCP client for loopback tests that must send exactly the bytes they choose:
// malformed framing, pipelined requests, bodies that trickle in.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvelle::server::testing {

class RawClient {
 public:
  // `source` is the loopback address the client sends from ("127.0.0.2" and on are
  // loopback too), so one test can be several clients; empty: the system's choice.
  explicit RawClient(int port, const std::string& source = "");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False when the peer no longer takes data.
  bool send(std::string_view bytes);
  // Everything that arrives until the peer closes or nothing came for `quiet`.
  std::string read(std::chrono::milliseconds quiet = std::chrono::milliseconds(2000));
  // One reply with its Content-Length body, or what came within `wait`.
  std::string read_reply(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
  // Whether the peer closed the connection within `wait`.
  bool closed_within(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};

// The port of a base URL such as "http://127.0.0.1:8787".
int port_of(const std::string& base_url);
// The status codes of the replies in a stream of raw bytes (JSON bodies hold no status line).
std::vector<int> statuses(const std::string& bytes);
int count_replies(const std::string& bytes);
// The status code of the first reply, or 0.
int first_status(const std::string& bytes);

}  // namespace tarnvelle::server::testing
