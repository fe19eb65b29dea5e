#include "server/http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "server/reply.h"

namespace tarnvelle::server {

namespace {

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (reply.status != 204) res.set_content(reply.body, reply.content_type.c_str());
  res.set_header("Cache-Control", "no-store");
}

std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

std::string default_error_text(int status) {
  switch (status) {
    case 400: return "The request is not valid.";
    case 401: return "Sign in to continue.";
    case 404: return "There is nothing at this address.";
    case 405: return "This method is not allowed here.";
    case 413: return "The request is too large.";
    case 414: return "The request address is too long.";
    case 429: return "Too many requests. Try again later.";
    default: return "The request failed.";
  }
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
  // (unknown address, oversized body).
  httplib::Server::HandlerWithResponse on_error = [](const httplib::Request&,
                                                     httplib::Response& res) {
    if (res.body.empty()) send(res, error_reply(res.status, default_error_text(res.status)));
    return httplib::Server::HandlerResponse::Handled;
  };
  s.set_error_handler(on_error);
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send(res, internal_error("a request handler failed"));
  });

  auto open = [&s](const char* method, const char* path, auto handler) {
    auto wrapped = [handler](const httplib::Request& req, httplib::Response& res) {
      send(res, handler(req));
    };
    if (std::string_view(method) == "GET") s.Get(path, wrapped);
    else if (std::string_view(method) == "POST") s.Post(path, wrapped);
    else s.Put(path, wrapped);
  };
  // Routes that need a signed-in user: the bearer token is checked before anything else.
  auto guarded = [&s, &api](const char* method, const char* path, auto handler) {
    auto wrapped = [&api, handler](const httplib::Request& req, httplib::Response& res) {
      Reply refusal;
      auto user = api.authenticate(req.get_header_value("Authorization"), refusal);
      send(res, user ? handler(req, *user) : refusal);
    };
    if (std::string_view(method) == "GET") s.Get(path, wrapped);
    else if (std::string_view(method) == "POST") s.Post(path, wrapped);
    else s.Put(path, wrapped);
  };

  open("GET", "/v1/health", [&api](const httplib::Request&) { return api.health(); });
  open("POST", "/v1/auth/email/start",
       [&api](const httplib::Request& req) { return api.start_email(req.body); });
  open("POST", "/v1/auth/email/code",
       [&api](const httplib::Request& req) { return api.verify_email(req.body); });
  open("POST", "/v1/auth/native/exchange",
       [&api](const httplib::Request& req) { return api.exchange(req.body); });
  open("GET", "/v1/auth/google/start", [&api](const httplib::Request& req) {
    return api.browser_start(param(req, "redirect_uri"), param(req, "code_challenge"),
                             param(req, "code_challenge_method"));
  });
  open("POST", "/v1/auth/google/complete", [&api](const httplib::Request& req) {
    std::map<std::string, std::string> form;
    for (const char* name : {"state", "name", "email", "action"}) form[name] = param(req, name);
    return api.browser_form(form);
  });
  open("POST", "/v1/auth/logout", [&api](const httplib::Request& req) {
    return api.logout(req.get_header_value("Authorization"));
  });

  using User = store::User;
  guarded("GET", "/v1/portfolio",
          [&api](const httplib::Request&, const User& user) { return api.get_portfolio(user); });
  guarded("PUT", "/v1/portfolio", [&api](const httplib::Request& req, const User& user) {
    return api.put_portfolio(user, req.body);
  });
  guarded("GET", "/v1/currencies",
          [&api](const httplib::Request&, const User&) { return api.get_currencies(); });
  guarded("GET", "/v1/languages",
          [&api](const httplib::Request&, const User&) { return api.get_languages(); });
  guarded("GET", "/v1/brokerages",
          [&api](const httplib::Request&, const User& user) { return api.get_brokerages(user); });
  guarded("POST", "/v1/brokerages", [&api](const httplib::Request& req, const User& user) {
    return api.create_brokerage(user, req.body);
  });
  guarded("GET", "/v1/gics-classifications",
          [&api](const httplib::Request&, const User&) { return api.get_gics_classifications(); });
  guarded("GET", "/v1/transactions",
          [&api](const httplib::Request&, const User& user) { return api.get_transactions(user); });
  guarded("POST", "/v1/transactions", [&api](const httplib::Request& req, const User& user) {
    return api.create_transaction(user, req.body);
  });
  guarded("GET", "/v1/market/stock", [&api](const httplib::Request& req, const User&) {
    return api.get_quote(param(req, "symbol"), param(req, "market"));
  });
  guarded("GET", "/v1/market/stock-classification", [&api](const httplib::Request& req, const User&) {
    return api.get_classification(param(req, "symbol"), param(req, "market"));
  });
  guarded("GET", "/v1/analytics/performance-history",
          [&api](const httplib::Request& req, const User& user) {
            std::optional<std::string> from;
            if (req.has_param("benchmark_from")) from = req.get_param_value("benchmark_from");
            return api.get_performance_history(user, param(req, "since_revision"), from);
          });
  guarded("GET", "/v1/analytics/performance", [&api](const httplib::Request& req, const User& user) {
    return api.get_performance(user, param(req, "from"));
  });
}

}  // namespace tarnvelle::server
