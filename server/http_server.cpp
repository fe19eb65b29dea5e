#include "server/http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "server/reply.h"
#include "server/routes.h"

namespace tarnvelle::server {

namespace {

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (reply.status != 204) res.set_content(reply.body, reply.content_type.c_str());
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

HttpServer::HttpServer(Api& api, HttpSettings settings) : api_(api), settings_(std::move(settings)) {
  if (!settings_.cert_file.empty() && !settings_.key_file.empty()) {
    server_ = std::make_unique<httplib::SSLServer>(settings_.cert_file.c_str(),
                                                   settings_.key_file.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  const std::size_t threads = settings_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_payload_max_length(settings_.max_body_bytes);
  server_->set_keep_alive_max_count(1000);
  server_->set_read_timeout(30, 0);
  // The library listens with a queue of only five waiting connections: a burst of requests
  // (the interface opens a dozen at once) overflowed it, and connections then waited a second
  // for a retry or failed with no reply. The bound socket is noted here and its queue widened.
  server_->set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listening_socket_ = static_cast<int>(sock);
  });
  install_routes();
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::base_url() const {
  const bool tls = !settings_.cert_file.empty() && !settings_.key_file.empty();
  const bool ipv6 = settings_.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + settings_.host + "]" : settings_.host;
  return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

Result<void> HttpServer::bind() {
  if (!server_->is_valid()) return fail("The certificate or key could not be loaded.");
  if (settings_.port == 0) {
    port_ = server_->bind_to_any_port(settings_.host);
    if (port_ <= 0) return fail("Cannot listen on " + settings_.host + ".");
  } else {
    if (!server_->bind_to_port(settings_.host, settings_.port)) {
      return fail("Cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ".");
    }
    port_ = settings_.port;
  }
  if (listening_socket_ >= 0) ::listen(listening_socket_, SOMAXCONN);
  return {};
}

void HttpServer::run() { server_->listen_after_bind(); }

Result<void> HttpServer::start_background() {
  TRY_VOID(bind());
  thread_ = std::thread([this] { run(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

void HttpServer::stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

void HttpServer::install_routes() {
  httplib::Server& s = *server_;
  Api& api = api_;

  // Every failure carries a JSON error body, including the ones the library makes itself
  // (oversized body, malformed request).
  httplib::Server::HandlerWithResponse on_error = [](const httplib::Request&,
                                                     httplib::Response& res) {
    if (res.body.empty()) send(res, error_reply(res.status, default_error_text(res.status)));
    return httplib::Server::HandlerResponse::Handled;
  };
  s.set_error_handler(on_error);
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send(res, internal_error("a request handler failed"));
  });

  // Every address goes to the route table, which answers unknown ones itself.
  auto handler = [&api](const httplib::Request& req, httplib::Response& res) {
    Request request;
    request.method = req.method;
    request.target = req.target;
    request.body = req.body;
    request.client_address = req.remote_addr;
    for (const auto& [name, value] : req.headers) request.headers.emplace_back(name, value);
    send(res, dispatch(api, request));
  };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
}

}  // namespace tarnvelle::server
