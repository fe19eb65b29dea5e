#include "reference_server/http/head_guard.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <unordered_map>

#include "reference_server/http/reply.h"

namespace tarnvelle::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One read's worth: the most a connection holds per direction while the other side is slow.
constexpr std::size_t kReadBytes = 64 * 1024;
// After its last reply a client may still be sending; its bytes are read and dropped for a
// while, so that closing on unread bytes does not reset the connection before the client
// has read that reply.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kMostLingerBytes = 256 * 1024;
// Out of file descriptors, or a full table: accepting pauses this long rather than spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

const char* reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Sends from the front of `pending`; false when the peer is gone.
bool flush(int fd, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t sent = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return would_block();
    }
    pending.erase(0, static_cast<std::size_t>(sent));
  }
  return true;
}

// Sends what the socket takes now and keeps the rest in `pending` (empty on entry).
bool send_or_keep(int fd, const char* data, std::size_t size, std::string& pending) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (!would_block()) return false;
      pending.assign(data, size);
      return true;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

std::string refusal_bytes(const StreamFault& fault) {
  const Reply reply = error_reply(fault.status, fault.text);
  return "HTTP/1.1 " + std::to_string(fault.status) + " " + reason_phrase(fault.status) +
         "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
         std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
}

// One client connection and the library's end of it.
struct Link {
  FileDescriptor client;
  FileDescriptor service;  // the guard's end of the pair
  RequestScanner scanner;
  std::string to_service;  // sound client bytes the library's socket did not take yet
  std::string to_client;   // library bytes the client's socket did not take yet
  std::string refusal;     // sent once the library has said all it will
  bool client_stopped = false;  // the client's bytes are no longer relayed
  bool service_shut = false;    // the library was told no more bytes come
  bool awaiting_shut = false;   // to be told once it has read all it was sent
  bool service_done = false;    // the library closed its end
  bool lingering = false;       // the client's side is shut; its bytes are dropped
  bool closed = false;
  std::size_t lingered = 0;
  SteadyClock::time_point linger_until;
};

class HeadGuard::Worker {
 public:
  Worker(int listener, const HandOver& hand_over, std::atomic<std::size_t>& open, std::size_t most_open)
      : listener_(listener), hand_over_(hand_over), open_(open), most_open_(most_open) {}
  ~Worker() { stop(); }

  Result<void> start() {
    epoll_ = FileDescriptor(epoll_create1(EPOLL_CLOEXEC));
    wake_ = FileDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!epoll_ || !wake_) return fail("The connection guard could not start.");
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = &wake_;
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &wake) != 0 || !watch_listener()) {
      return fail("The connection guard could not start.");
    }
    thread_ = std::thread([this] { loop(); });
    return {};
  }

  void stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  bool watch_listener() {
    // Each worker waits on the listening socket; a new connection wakes one of them.
    epoll_event listen{};
    listen.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen.data.ptr = &listener_;
    return epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_, &listen) == 0;
  }

  void loop() {
    std::vector<epoll_event> events(128);
    bool running = true;
    while (running) {
      const bool timed = lingering_ > 0 || accept_paused_ || awaiting_shut_ > 0;
      const int wait_ms = awaiting_shut_ > 0 ? 20 : timed ? 100 : -1;
      const int count = epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), wait_ms);
      for (int i = 0; i < count; ++i) {
        void* owner = events[static_cast<std::size_t>(i)].data.ptr;
        if (owner == &wake_) {
          running = false;
        } else if (owner == &listener_) {
          accept_clients();
        } else {
          pump(*static_cast<Link*>(owner));
        }
      }
      if (timed) on_timer();
      // Links closed in this round are freed only now: later events of the round may name them.
      for (Link* gone : closed_) links_.erase(gone);
      closed_.clear();
    }
    links_.clear();
  }

  void on_timer() {
    const auto now = SteadyClock::now();
    if (accept_paused_ && now >= accept_resume_) {
      accept_paused_ = false;
      watch_listener();
    }
    if (lingering_ == 0 && awaiting_shut_ == 0) return;
    for (auto& [key, link] : links_) {
      if (link->closed) continue;
      if (link->lingering && now >= link->linger_until) close_link(*link);
      if (link->awaiting_shut) pump(*link);
    }
  }

  void pause_accepting() {
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_, nullptr);
    accept_paused_ = true;
    accept_resume_ = SteadyClock::now() + kAcceptPause;
  }

  void accept_clients() {
    for (int i = 0; i < 64; ++i) {
      // A full table: new clients wait in the listening queue, as they would for the library.
      if (open_.load() >= most_open_) {
        pause_accepting();
        return;
      }
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      FileDescriptor client(
          accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pause_accepting();
        return;  // EAGAIN: another worker took it, or none is left
      }
      // Replies go out as soon as they are written (the library's own socket is local).
      const int on = 1;
      setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) continue;
      FileDescriptor service(pair[0]);
      // The library closes its end if it refuses the connection (a full table, the
      // client's share used up); the client is then closed here.
      if (!hand_over_(pair[1], reinterpret_cast<const sockaddr*>(&address), length)) continue;
      auto link = std::make_unique<Link>();
      link->client = std::move(client);
      link->service = std::move(service);
      epoll_event watch{};
      watch.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
      watch.data.ptr = link.get();
      if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, link->client.get(), &watch) != 0 ||
          epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, link->service.get(), &watch) != 0) {
        continue;
      }
      Link* key = link.get();
      links_.emplace(key, std::move(link));
      ++open_;
    }
  }

  void close_link(Link& link) {
    if (link.closed) return;
    link.closed = true;
    if (link.awaiting_shut) --awaiting_shut_;
    if (link.lingering) {
      --lingering_;
    } else {
      --open_;
    }
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, link.client.get(), nullptr);
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, link.service.get(), nullptr);
    closed_.push_back(&link);
  }

  // Moves whatever can move now. Edge-triggered: each direction goes on until its source
  // has nothing more or its destination takes nothing more (which brings a later event).
  void pump(Link& link) {
    if (link.closed) return;
    if (link.lingering) {
      drop_client_bytes(link);
      return;
    }
    if (!relay_client(link) || !relay_service(link)) {
      close_link(link);
      return;
    }
    if (!link.service_done || !link.to_client.empty()) return;
    if (link.awaiting_shut) {
      link.awaiting_shut = false;  // the library closed first
      --awaiting_shut_;
    }
    // The library has said all it will: the guard's refusal follows, then the close.
    if (!link.refusal.empty()) {
      std::string refusal = std::move(link.refusal);
      link.refusal.clear();
      if (!send_or_keep(link.client.get(), refusal.data(), refusal.size(), link.to_client)) {
        close_link(link);
        return;
      }
      if (!link.to_client.empty()) return;
    }
    shutdown(link.client.get(), SHUT_WR);
    link.lingering = true;
    ++lingering_;
    --open_;
    link.linger_until = SteadyClock::now() + kLingerTime;
    drop_client_bytes(link);
  }

  // Client to library, through the scanner. False when the client is gone.
  bool relay_client(Link& link) {
    if (!link.to_service.empty() && !flush(link.service.get(), link.to_service)) stop_client(link);
    while (!link.client_stopped && link.to_service.empty()) {
      const ssize_t got = recv(link.client.get(), buffer_, sizeof buffer_, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (would_block()) break;
        return false;
      }
      if (got == 0) {
        link.client_stopped = true;  // the client sends no more; the library hears the same
        break;
      }
      const auto verdict = link.scanner.feed(std::string_view(buffer_, static_cast<std::size_t>(got)));
      if (!send_or_keep(link.service.get(), buffer_, verdict.sound, link.to_service)) stop_client(link);
      if (verdict.fault) {
        link.refusal = refusal_bytes(*verdict.fault);
        link.client_stopped = true;
      }
    }
    // The library answers what it was sent and then closes its end.
    if (link.client_stopped && !link.service_shut) shut_service(link);
    return true;
  }

  // Tells the library no more bytes come, once it has read all it was sent. The library
  // waits on its socket edge-triggered and takes a short read for the last one: an end of
  // stream that arrives together with the last bytes is never seen (the connection would
  // hang until the idle timeout). Sent after the library's last read, it wakes it anew.
  // Each read of the library's wakes this end too; the timer retries as well.
  void shut_service(Link& link) {
    int unread = 0;
    const bool read_all = link.to_service.empty() && ioctl(link.service.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
    if (!read_all) {
      if (!link.awaiting_shut) {
        link.awaiting_shut = true;
        ++awaiting_shut_;
      }
      return;
    }
    if (link.awaiting_shut) {
      link.awaiting_shut = false;
      --awaiting_shut_;
    }
    link.service_shut = true;
    shutdown(link.service.get(), SHUT_WR);
  }

  // The library's end no longer takes bytes (it closed after a reply): the client's are
  // left unread until the close, where they are dropped.
  void stop_client(Link& link) {
    link.to_service.clear();
    link.client_stopped = true;
    link.service_shut = true;
    if (link.awaiting_shut) {
      link.awaiting_shut = false;
      --awaiting_shut_;
    }
  }

  // Library to client, as is. False when the client is gone.
  bool relay_service(Link& link) {
    if (!link.to_client.empty() && !flush(link.client.get(), link.to_client)) return false;
    while (!link.service_done && link.to_client.empty()) {
      const ssize_t got = recv(link.service.get(), buffer_, sizeof buffer_, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (would_block()) break;
        link.service_done = true;
        break;
      }
      if (got == 0) {
        link.service_done = true;
        break;
      }
      if (!send_or_keep(link.client.get(), buffer_, static_cast<std::size_t>(got), link.to_client)) return false;
    }
    return true;
  }

  void drop_client_bytes(Link& link) {
    for (;;) {
      const ssize_t got = recv(link.client.get(), buffer_, sizeof buffer_, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && would_block()) {
        if (link.lingered <= kMostLingerBytes) return;
      }
      if (got > 0) {
        link.lingered += static_cast<std::size_t>(got);
        if (link.lingered <= kMostLingerBytes) continue;
      }
      close_link(link);
      return;
    }
  }

  int listener_;
  const HandOver& hand_over_;
  std::atomic<std::size_t>& open_;
  std::size_t most_open_;
  FileDescriptor epoll_, wake_;
  std::thread thread_;
  std::unordered_map<Link*, std::unique_ptr<Link>> links_;
  std::vector<Link*> closed_;
  std::size_t lingering_ = 0;
  std::size_t awaiting_shut_ = 0;
  bool accept_paused_ = false;
  SteadyClock::time_point accept_resume_;
  char buffer_[kReadBytes];
};

HeadGuard::HeadGuard(FileDescriptor listener, HandOver hand_over, std::size_t threads, std::size_t max_connections)
    : listener_(std::move(listener)),
      hand_over_(std::move(hand_over)),
      thread_count_(threads == 0 ? 1 : threads),
      max_connections_(max_connections) {}

HeadGuard::~HeadGuard() { stop(); }

Result<void> HeadGuard::start() {
  for (std::size_t i = 0; i < thread_count_; ++i) {
    auto worker = std::make_unique<Worker>(listener_.get(), hand_over_, open_, max_connections_);
    auto started = worker->start();
    workers_.push_back(std::move(worker));
    if (!started) {
      stop();
      return started;
    }
  }
  return {};
}

void HeadGuard::stop() {
  for (auto& worker : workers_) worker->stop();
  workers_.clear();
  listener_ = FileDescriptor();
}

}  // namespace tarnvelle::server
