#include "reference_server/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "reference_server/common/file_descriptor.h"
#include "reference_server/common/rate_window.h"
#include "reference_server/http/framing.h"
#include "reference_server/http/head_guard.h"
#include "reference_server/http/reply.h"
#include "reference_server/http/routes.h"

namespace tarnvelle::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How much of a refused body is read and dropped so that its sender gets the refusal.
constexpr std::size_t kMostDiscardedBytes = 1024u * 1024 * 1024;
constexpr std::size_t kTrimAfterBodyBytes = 1024 * 1024;
// Threads that wait on the sockets (reading heads and bodies, writing replies); handlers
// run on the work queue. Over TLS the library's pool does it all; on plain HTTP the
// library has one thread and the head guard the rest.
constexpr intptr_t kSocketThreads = 2;
constexpr std::size_t kGuardThreads = 1;

Reply plain_error(int status) { return error_reply(status, default_error_text(status)); }

struct ResponseDestroy {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
// The library keeps its own reference to a queued response; ours is dropped on every path.
using Response = std::unique_ptr<MHD_Response, ResponseDestroy>;

struct AddressFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using Addresses = std::unique_ptr<addrinfo, AddressFree>;

// Hands a Reply to the library; `close` ends the connection after it (the rest of the
// request, if any, is never read).
MHD_Result send_reply(MHD_Connection* connection, Reply reply, bool close) {
  auto body = std::make_unique<std::string>(std::move(reply.body));
  // The response owns the body from here on and frees it with its callback.
  Response response(MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(),
      [](void* text) { const std::unique_ptr<std::string> owned(static_cast<std::string*>(text)); }, body.get()));
  if (!response) return MHD_NO;
  body.release();
  if (reply.status != 204) MHD_add_response_header(response.get(), "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(response.get(), name.c_str(), value.c_str());
  }
  MHD_add_response_header(response.get(), "Cache-Control", "no-store");
  if (close) MHD_add_response_header(response.get(), "Connection", "close");
  return MHD_queue_response(connection, static_cast<unsigned>(reply.status), response.get());
}

HeaderList request_headers(MHD_Connection* connection) {
  HeaderList headers;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* list, MHD_ValueKind, const char* key, size_t key_size, const char* value,
         size_t value_size) {
        static_cast<HeaderList*>(list)->emplace_back(std::string(key, key_size),
                                                     value ? std::string(value, value_size) : std::string());
        return MHD_YES;
      },
      &headers);
  return headers;
}

std::string client_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

// The connection's key in the server's table (its socket context).
std::uint64_t connection_key(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? reinterpret_cast<std::uintptr_t>(info->socket_context) : 0;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// One request on its way through the callbacks.
struct HttpServer::Exchange {
  explicit Exchange(HttpServer& serving, std::string raw_uri) : server(serving), uri(std::move(raw_uri)) {}
  ~Exchange() { server.release_body_memory(reserved, owner); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  HttpServer& server;
  std::string uri;  // as sent, with the query
  bool head_checked = false;
  SteadyClock::time_point began = SteadyClock::now();
  std::size_t limit = 0;
  std::size_t reserved = 0;
  BodyOwner owner;  // whose share `reserved` counts against
  std::optional<Reply> refusal;  // decided while the body arrived; sent at its end
  std::size_t discarded = 0;     // body bytes dropped after the refusal
  std::size_t largest_body = 0;  // the most body bytes held at once
  std::optional<Reply> reply;    // the handler's answer, set on the work queue
  Request request;
};

namespace {

using Exchange = HttpServer::Exchange;

// The first look at a request, from its head alone: a refusal, or nothing to go on.
std::optional<std::pair<Reply, bool>> check_head(Exchange& exchange, MHD_Connection* connection,
                                                 std::string_view method, std::string_view version) {
  HttpServer& server = exchange.server;
  Request& request = exchange.request;
  request.method = std::string(method);
  request.headers = request_headers(connection);
  if (auto fault = framing_fault(version, request.headers)) {
    return std::make_pair(error_reply(400, *fault), true);
  }
  request.target = exchange.uri;
  request.client_address = client_address(connection);
  // Per client, as every other per-client limit counts (an IPv6 /64 is one client).
  exchange.owner.address = client_group(request.client_address);
  // HEAD is answered as GET; the library leaves the body out.
  if (request.method == "HEAD") request.method = "GET";

  const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
  const std::optional<bool> signed_in = needs_sign_in(request.method, path);
  // No route (PATCH and other unknown methods included): the route table words the 404
  // or 405; any body is never read.
  if (!signed_in) return std::make_pair(dispatch(server.api(), request), false);
  const std::size_t max_body = server.settings().max_body_bytes;
  exchange.limit = *signed_in ? max_body : std::min(max_body, server.settings().open_body_bytes);

  std::size_t declared = 0;
  const std::string length = request.header("Content-Length");
  if (!length.empty()) {
    // framing_fault let only digits through; a number past any limit stays past it.
    declared = length.size() > 15 ? SIZE_MAX : std::stoull(length);
    if (declared > exchange.limit) return std::make_pair(plain_error(413), true);
  }
  if (*signed_in) {
    // The token is checked before any of the body is read.
    Reply refusal;
    const auto user = server.api().authenticate(request.header("Authorization"), refusal);
    if (!user) return std::make_pair(std::move(refusal), declared > 0);
    exchange.owner.account = user->id;
  }
  if (declared > 0) {
    if (!server.reserve_body_memory(declared, exchange.owner)) {
      Reply busy = plain_error(503);
      busy.headers.emplace_back("Retry-After", "1");
      return std::make_pair(std::move(busy), true);
    }
    exchange.reserved = declared;
    request.body.reserve(declared);
    exchange.largest_body = request.body.capacity();
  }
  return std::nullopt;
}

// Takes one piece of the body, or decides the refusal that ends it.
std::optional<Reply> take_body(Exchange& exchange, const char* data, std::size_t size) {
  std::string& body = exchange.request.body;
  if (size > exchange.limit - body.size()) return plain_error(413);
  if (body.size() + size > exchange.reserved) {
    // A chunked body: memory is reserved as it grows, doubling to keep the count cheap.
    const std::size_t target =
        std::min(exchange.limit, std::max({exchange.reserved * 2, body.size() + size, std::size_t{64 * 1024}}));
    if (!exchange.server.reserve_body_memory(target - exchange.reserved, exchange.owner)) {
      Reply busy = plain_error(503);
      busy.headers.emplace_back("Retry-After", "1");
      return busy;
    }
    exchange.reserved = target;
  }
  body.append(data, size);
  exchange.largest_body = std::max(exchange.largest_body, body.capacity());
  return std::nullopt;
}

Reply answer(Exchange& exchange) {
  try {
    return dispatch(exchange.server.api(), exchange.request);
  } catch (const std::exception& error) {
    return internal_error(std::string("a request handler failed: ") + error.what());
  } catch (...) {
    return internal_error("a request handler failed");
  }
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char*, const char* method,
                      const char* version, const char* upload_data, size_t* upload_size, void** context) {
  auto& server = *static_cast<HttpServer*>(cls);
  // Each request's Exchange is made in on_uri; this one stands in should the library not call it.
  if (!*context) *context = std::make_unique<Exchange>(server, "/").release();
  auto& exchange = *static_cast<Exchange*>(*context);
  const std::uint64_t key = connection_key(connection);
  try {
    if (!exchange.head_checked) {
      exchange.head_checked = true;
      if (auto refused = check_head(exchange, connection, method, version)) {
        server.connection_moved(key, HttpServer::Phase::answering);
        return send_reply(connection, std::move(refused->first), refused->second);
      }
      server.connection_moved(key, HttpServer::Phase::body);
      return MHD_YES;
    }
    if (*upload_size > 0) {
      const std::size_t size = *upload_size;
      *upload_size = 0;
      server.connection_received(key, size);
      // A body trickling in for longer than the deadline: the connection is closed.
      const auto deadline = std::chrono::seconds(server.settings().body_deadline_seconds);
      if (SteadyClock::now() - exchange.began > deadline) return MHD_NO;
      if (exchange.refusal) {
        // The library answers only once the body is in: the rest of a refused body is
        // read and dropped, up to a bound past which the connection is closed.
        exchange.discarded += size;
        return exchange.discarded > kMostDiscardedBytes ? MHD_NO : MHD_YES;
      }
      exchange.refusal = take_body(exchange, upload_data, size);
      if (exchange.refusal) {
        std::string().swap(exchange.request.body);
        server.release_body_memory(exchange.reserved, exchange.owner);
        exchange.reserved = 0;
      }
      return MHD_YES;
    }
    server.connection_moved(key, HttpServer::Phase::answering);
    if (exchange.refusal) return send_reply(connection, *exchange.refusal, true);
    if (exchange.reply) return send_reply(connection, std::move(*exchange.reply), false);
    // The handler runs on the work queue while the connection rests; resuming it brings
    // this callback back with the reply. Once the queue stops, handlers run here.
    MHD_suspend_connection(connection);
    auto job = [&exchange, connection] {
      exchange.reply = answer(exchange);
      MHD_resume_connection(connection);
    };
    if (!server.handlers().post(job)) job();
    return MHD_YES;
  } catch (const std::exception& error) {
    return send_reply(connection, internal_error(std::string("request handling failed: ") + error.what()), true);
  }
}

// The library keeps the request's Exchange in its context pointer from here until
// on_completed takes it back.
void* on_uri(void* cls, const char* uri, MHD_Connection* connection) {
  auto& server = *static_cast<HttpServer*>(cls);
  // The request line is in: the rest of the head is due within the deadline.
  if (connection) server.connection_moved(connection_key(connection), HttpServer::Phase::head);
  return std::make_unique<Exchange>(server, uri ? uri : "/").release();
}

void on_completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
  if (connection) {
    static_cast<HttpServer*>(cls)->connection_moved(connection_key(connection), HttpServer::Phase::waiting);
  }
  std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(std::exchange(*context, nullptr)));
  const bool large = exchange && exchange->largest_body > kTrimAfterBodyBytes;
  exchange.reset();
  // Blocks below the mapping threshold stay in the thread's heap when freed; after a large
  // body they are handed back at once rather than kept for the life of the process.
  if (large) malloc_trim(0);
}

// Replies go out as soon as they are written: waiting for the client's delayed
// acknowledgement cost 40 ms per request on a reused connection.
// Each connection is also entered in the server's table from its start to its close.
void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
  auto& server = *static_cast<HttpServer*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    server.connection_closed(reinterpret_cast<std::uintptr_t>(*socket_context));
    return;
  }
  if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  const int on = 1;
  setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  *socket_context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(server.connection_opened(info->connect_fd)));
}

void log_library_error(void*, const char* format, va_list arguments) {
  // Behind the head guard the library's sockets are local socket pairs, where TCP options
  // do not apply and data is never held back: its notes about them say nothing.
  const std::string_view said(format);
  if (said.rfind("Setting %s option to %s state failed", 0) == 0 || said.rfind("Failed to push the data", 0) == 0) return;
  std::fputs("tarnvelle-server: http: ", stderr);
  std::vfprintf(stderr, format, arguments);
}

// A listening socket on host:port (port 0: a free one), with a long queue for bursts.
Result<FileDescriptor> listen_on(const std::string& host, int port, int& bound_port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  const std::string where = host + ":" + std::to_string(port);
  const int looked_up = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  const Addresses found(list);
  if (looked_up != 0 || !found) return fail("Cannot listen on " + where + ".");
  FileDescriptor fd;
  for (const addrinfo* candidate = found.get(); candidate; candidate = candidate->ai_next) {
    FileDescriptor tried(socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                candidate->ai_protocol));
    if (!tried) continue;
    const int on = 1;
    setsockopt(tried.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(tried.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(tried.get(), SOMAXCONN) == 0) {
      fd = std::move(tried);
      break;
    }
  }
  if (!fd) return fail("Cannot listen on " + where + ".");
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  bound_port = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return fd;
}

}  // namespace

void HttpServer::DaemonStop::operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }

HttpServer::HttpServer(Api& api, HttpSettings settings) : api_(api), settings_(std::move(settings)) {}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::base_url() const {
  const bool tls = !settings_.cert_file.empty() && !settings_.key_file.empty();
  const bool ipv6 = settings_.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + settings_.host + "]" : settings_.host;
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

bool HttpServer::reserve_body_memory(std::size_t bytes, const BodyOwner& owner) {
  if (bytes == 0) return true;
  const auto fits = [bytes](std::size_t used, std::size_t most) { return bytes <= most - std::min(used, most); };
  const std::size_t all = settings_.max_body_memory_bytes;
  // One body of the largest size always fits a share, whatever the shares are set to.
  const std::size_t per_account = std::max(settings_.max_body_memory_per_account, settings_.max_body_bytes);
  const std::size_t per_address = std::max(settings_.max_body_memory_per_client, settings_.max_body_bytes);
  std::lock_guard<std::mutex> lock(body_memory_mutex_);
  if (!fits(body_memory_, owner.account != 0 ? all - all / 16 : all)) return false;
  if (owner.account != 0) {
    auto found = body_memory_by_account_.find(owner.account);
    if (!fits(found == body_memory_by_account_.end() ? 0 : found->second, per_account)) return false;
  }
  auto found = body_memory_by_address_.find(owner.address);
  if (!fits(found == body_memory_by_address_.end() ? 0 : found->second, per_address)) return false;
  body_memory_ += bytes;
  if (owner.account != 0) body_memory_by_account_[owner.account] += bytes;
  body_memory_by_address_[owner.address] += bytes;
  return true;
}

void HttpServer::release_body_memory(std::size_t bytes, const BodyOwner& owner) {
  if (bytes == 0) return;
  std::lock_guard<std::mutex> lock(body_memory_mutex_);
  body_memory_ -= bytes;
  const auto give_back = [bytes](auto& shares, const auto& key) {
    auto found = shares.find(key);
    if (found == shares.end()) return;
    found->second -= std::min(found->second, bytes);
    if (found->second == 0) shares.erase(found);
  };
  if (owner.account != 0) give_back(body_memory_by_account_, owner.account);
  give_back(body_memory_by_address_, owner.address);
}

std::uint64_t HttpServer::connection_opened(int fd) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  const std::uint64_t key = next_connection_++;
  connections_[key] = Connection{fd, Phase::opened, SteadyClock::now(), 0, false};
  make_room();
  return key;
}

void HttpServer::connection_closed(std::uint64_t key) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  connections_.erase(key);
}

void HttpServer::connection_moved(std::uint64_t key, Phase phase) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  auto found = connections_.find(key);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  // A new connection's head is due from its opening; a later one's from its request line.
  if (!(phase == Phase::head && connection.phase == Phase::opened)) connection.since = SteadyClock::now();
  connection.phase = phase;
  connection.received = 0;
}

void HttpServer::connection_received(std::uint64_t key, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(connections_mutex_);
  auto found = connections_.find(key);
  if (found != connections_.end()) found->second.received += bytes;
}

void HttpServer::make_room() {
  // Past nine tenths of the table, the connections that have sent no whole head yet (or
  // wait for their next one) make way, oldest first, so clients that send whole requests
  // still find a place.
  const std::size_t most = settings_.max_connections - settings_.max_connections / 10;
  std::size_t live = 0;
  for (const auto& [key, connection] : connections_) live += connection.dropped ? 0 : 1;
  for (auto& [key, connection] : connections_) {
    if (live <= most) break;
    if (connection.dropped || connection.phase == Phase::body || connection.phase == Phase::answering) continue;
    shutdown(connection.fd, SHUT_RDWR);
    connection.dropped = true;
    --live;
  }
}

void HttpServer::watch_connections() {
  using std::chrono::duration;
  std::unique_lock<std::mutex> lock(connections_mutex_);
  while (watching_) {
    watch_cv_.wait_for(lock, std::chrono::milliseconds(100));
    const auto now = SteadyClock::now();
    const auto head_deadline = std::chrono::seconds(settings_.head_deadline_seconds);
    const auto grace = std::chrono::seconds(settings_.body_grace_seconds);
    for (auto& [key, connection] : connections_) {
      if (connection.dropped) continue;
      const auto spent = now - connection.since;
      bool cut = false;
      if (connection.phase == Phase::opened || connection.phase == Phase::head) {
        cut = spent > head_deadline;
      } else if (connection.phase == Phase::body && spent > grace) {
        // Shutting the socket ends the request; the library closes the connection.
        cut = static_cast<double>(connection.received) <
              duration<double>(spent).count() * static_cast<double>(settings_.min_body_bytes_per_second);
      }
      if (cut) {
        shutdown(connection.fd, SHUT_RDWR);
        connection.dropped = true;
      }
    }
  }
}

Result<void> HttpServer::bind() {
  const bool tls = !settings_.cert_file.empty() && !settings_.key_file.empty();
  std::optional<std::string> cert, key;
  if (tls) {
    cert = read_file(settings_.cert_file);
    key = read_file(settings_.key_file);
    if (!cert || !key) return fail("The certificate or key could not be loaded.");
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
      return fail("This build of libmicrohttpd cannot serve HTTPS.");
    }
  }
  TRY_ASSIGN(fd, listen_on(settings_.host, settings_.port, port_));
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);

  // Plain HTTP: the guard accepts each connection and hands the library its end of a
  // socket pair, so the library has no listening socket and one thread of its own (the
  // guard's thread is the other). Over TLS the library reads the client's socket itself
  // and only the checks of framing.h see the head, as the library parsed it.
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (tls) flags |= MHD_USE_TLS;
  if (!tls) flags |= MHD_USE_NO_LISTEN_SOCKET;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&log_library_error), nullptr},
      // Behind the guard, which keeps to max_connections itself, the library's table has
      // room for connections the guard closed and the library has not yet seen close.
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.max_connections * (tls ? 1 : 2)), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.max_connections_per_client), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(settings_.idle_timeout_seconds), nullptr},
      // Per connection, for the request head and reading buffers; bodies are kept apart.
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr},
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&on_uri), this},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&on_completed), this},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&on_connection), this},
  };
  if (tls) {
    options.push_back({MHD_OPTION_LISTEN_SOCKET, fd.get(), nullptr});
    options.push_back({MHD_OPTION_THREAD_POOL_SIZE, kSocketThreads, nullptr});
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, cert->data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, key->data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  handlers_ = std::make_unique<WorkQueue>(settings_.threads);
  daemon_.reset(MHD_start_daemon(flags, 0, nullptr, nullptr, &on_request, this, MHD_OPTION_ARRAY,
                                 options.data(), MHD_OPTION_END));
  if (!daemon_) {
    return fail(tls ? "The certificate or key could not be loaded."
                    : "Cannot serve on " + settings_.host + ":" + std::to_string(port_) + ".");
  }
  if (tls) {
    fd.release();  // the daemon closes its listening socket when it stops
  } else {
    MHD_Daemon* daemon = daemon_.get();
    guard_ = std::make_unique<HeadGuard>(
        std::move(fd),
        [daemon](int service_end, const sockaddr* client, socklen_t client_length) {
          return MHD_add_connection(daemon, service_end, client, client_length) == MHD_YES;
        },
        kGuardThreads, settings_.max_connections);
    if (auto started = guard_->start(); !started) {
      guard_.reset();
      daemon_.reset();
      return started;
    }
  }
  std::lock_guard<std::mutex> lock(connections_mutex_);
  watching_ = true;
  watcher_ = std::thread([this] { watch_connections(); });
  return {};
}

void HttpServer::run() {
  std::unique_lock<std::mutex> lock(stop_mutex_);
  stopped_cv_.wait(lock, [this] { return stopped_ || !daemon_; });
}

void HttpServer::stop() {
  std::lock_guard<std::mutex> lock(stop_mutex_);
  // Handlers still running finish and resume their connections before the sockets stop.
  if (handlers_) handlers_->stop();
  {
    std::lock_guard<std::mutex> watch_lock(connections_mutex_);
    watching_ = false;
  }
  watch_cv_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  // The guard hands connections to the daemon: it goes first.
  guard_.reset();
  daemon_.reset();
  stopped_ = true;
  stopped_cv_.notify_all();
}

}  // namespace tarnvelle::server
