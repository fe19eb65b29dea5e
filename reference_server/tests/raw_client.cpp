/*
 * Implements RawClient on a blocking TCP socket to the loopback address, plus helpers that pull
 * status codes out of raw reply bytes. The constructor connects, optionally binding a source
 * address first; any failure leaves fd_ at -1, which connected() reports and the destructor skips.
 * send loops over partial writes. read collects until a quiet spell, read_reply stops after one
 * head and its Content-Length body, and closed_within waits for end of stream.
 */
#include "reference_server/tests/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace tarnvelle::server::testing {

RawClient::RawClient(int port, const std::string& source) {
  // SOCK_CLOEXEC keeps the descriptor out of any program this test process later execs.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Binding before connect fixes the source address. If parsing or binding fails, the socket is
    // closed and fd_ stays -1.
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() {
  if (fd_ >= 0) close(fd_);
}

bool RawClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
    // which would end the test process. send may write only part, so the loop drops what went and
    // retries the rest.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string RawClient::read(std::chrono::milliseconds quiet) {
  std::string out;
  char buffer[65536];
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    // The timeout restarts each round, so quiet measures silence since the last data, not total
    // time.
    if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    // 0 means the peer closed and a negative value means an error; both end the read with what
    // arrived so far.
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

std::string RawClient::read_reply(std::chrono::milliseconds wait) {
  std::string out;
  char buffer[65536];
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const std::size_t head_end = out.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::size_t length = 0;
      const std::size_t at = out.find("Content-Length: ");
      // The match is case-sensitive and needs exactly one space; 16 is the length of
      // "Content-Length: ". A missing header counts as no body.
      if (at != std::string::npos && at < head_end) length = std::stoul(out.substr(at + 16));
      // For example, a head ending at 100 with length 5 needs 109 bytes; any bytes past that are
      // returned as well.
      if (out.size() >= head_end + 4 + length) return out;
    }
    // The time left is recomputed each round, so the whole wait is bounded by wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return out;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

bool RawClient::closed_within(std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // The extra millisecond keeps a remainder truncated to 0 from polling with no wait at all.
    // Data received is discarded; only end of stream or an error counts as closed, and a poll
    // timeout returns false.
    if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) return false;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return true;
  }
  return false;
}

int port_of(const std::string& base_url) { return std::stoi(base_url.substr(base_url.rfind(':') + 1)); }

std::vector<int> statuses(const std::string& bytes) {
  std::vector<int> found;
  // Searching again from one past each match finds every status line, including pipelined ones.
  for (std::size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos; at = bytes.find("HTTP/1.1 ", at + 1)) {
    // Takes the 4 bytes after "HTTP/1.1 ", such as "200 ". Only the first digit and the trailing
    // space are checked before the three digits are parsed.
    const std::string code = bytes.substr(at + 9, 4);
    if (code.size() == 4 && std::isdigit(static_cast<unsigned char>(code[0])) && code[3] == ' ') {
      found.push_back(std::stoi(code.substr(0, 3)));
    }
  }
  return found;
}

int count_replies(const std::string& bytes) { return static_cast<int>(statuses(bytes).size()); }

int first_status(const std::string& bytes) {
  // "HTTP/1.1 200" is 12 bytes, the shortest status line with a code. An empty or foreign reply
  // gives 0.
  if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.size() < 12) return 0;
  return std::stoi(bytes.substr(9, 3));
}

}  // namespace tarnvelle::server::testing
