/*
 * Starts a local HTTPS test peer and the smaller helpers around it. The peer makes a self-signed
 * certificate and key in its own temporary folder, or copies them from another server. It then
 * serves every GET, POST, PUT and DELETE on a kernel-chosen loopback port from a background
 * thread. Each request is recorded under `mutex_` and answered by the current script, which tests
 * can swap at any time. `HangingUpListener` and `unused_loopback_port` share
 * `bound_loopback_socket` to get a loopback port without fixing its number.
 */
#include "api_client/linux/loopback_https_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tarnvelle::testing {

namespace {

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is both issuer and subject because it is self-signed; with no config database,
  // values cannot refer to config sections.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("certificate extension");
  // `X509_add_ext` takes its own copy, so the extension built here is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A self-signed certificate for 127.0.0.1 and localhost, valid for an hour.
void make_certificate(const std::string& cert_path, const std::string& key_path) {
  // The key is an EC P-256 key.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // Version numbers count from zero, so 2 makes an X.509 v3 certificate, which the extensions
  // below need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::rand() % 1000000 + 1));
  // Backdating the start by a minute lets a client whose clock is slightly behind still accept the
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tarnvelle test service"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // CA:TRUE with keyCertSign lets clients load this same certificate as their trust anchor through
  // `ca_file()`.
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, NID_key_usage, "critical,keyCertSign,digitalSignature");
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  X509_sign(cert, key, EVP_sha256());

  BIO* cert_out = BIO_new_file(cert_path.c_str(), "w");
  PEM_write_bio_X509(cert_out, cert);
  BIO_free(cert_out);
  BIO* key_out = BIO_new_file(key_path.c_str(), "w");
  PEM_write_bio_PrivateKey(key_out, key, nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(key_out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int bound_loopback_socket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel pick a free port, which `getsockname` then reads back.
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(const std::string& lower_name) const {
  // Names are stored in lower case by the handler, so the caller must pass a lower-case name; a
  // repeated header yields only one of its values.
  auto found = headers.find(lower_name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnvelle-test-XXXXXX";
  // `mkdtemp` replaces the XXXXXX in the buffer itself, which is why `path_` is copied from
  // `pattern` afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

struct LoopbackHttpsServer::Impl {
  // Keeping the httplib server inside Impl keeps httplib out of the header.
  Impl(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
  httplib::SSLServer server;
};

LoopbackHttpsServer::LoopbackHttpsServer() {
  ca_file_ = dir_.path() + "/service.pem";
  make_certificate(ca_file_, dir_.path() + "/service.key");
  start(dir_.path() + "/service.key");
}

LoopbackHttpsServer::LoopbackHttpsServer(const LoopbackHttpsServer* same_certificate_as) {
  ca_file_ = dir_.path() + "/service.pem";
  std::filesystem::copy_file(same_certificate_as->ca_file_, ca_file_);
  // The source's `key_file_` was set by its own `start`, so the source must be fully constructed.
  std::filesystem::copy_file(same_certificate_as->key_file_, dir_.path() + "/service.key");
  start(dir_.path() + "/service.key");
}

void LoopbackHttpsServer::start(const std::string& key_file) {
  key_file_ = key_file;
  impl_ = std::make_unique<Impl>(ca_file_, key_file);
  script_ = [](const ReceivedRequest&) { return ScriptedReply{}; };

  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest received{request.method, request.target, request.body, {}};
    for (const auto& [name, value] : request.headers) received.headers.emplace(lower(name), value);
    std::function<ScriptedReply(const ReceivedRequest&)> script;
    {
      std::lock_guard lock(mutex_);
      received_.push_back(received);
      // The script is copied under the lock and run outside it, so a slow script never blocks
      // `reply_with` or `received`. The request is recorded even if the script throws.
      script = script_;
    }
    ScriptedReply reply = script(received);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (reply.break_off_body) {
      // Example: a 100-byte body announces 100 bytes but sends bytes 0 to 49. Returning false at
      // any later offset stops the write, so the client gets fewer bytes than announced.
      std::string part = reply.body.substr(0, reply.body.size() / 2);
      response.set_content_provider(
          reply.body.size(), reply.content_type,
          [part](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) sink.write(part.data(), part.size());
            return offset == 0;
          });
    } else if (reply.chunked) {
      response.set_chunked_content_provider(
          reply.content_type, [body = reply.body](size_t offset, httplib::DataSink& sink) {
            // Example: a 10000-byte body goes out as 4096, 4096 and 1808 bytes, and `done` follows
            // the last piece. An empty body calls `done` at once.
            const size_t size = std::min<size_t>(4096, body.size() - offset);
            sink.write(body.data() + offset, size);
            if (offset + size == body.size()) sink.done();
            return true;
          });
    } else if (!reply.body.empty()) {
      response.set_content(reply.body, reply.content_type);
    }
  };
  for (const char* pattern : {".*"}) {
    impl_->server.Get(pattern, handle);
    impl_->server.Post(pattern, handle);
    impl_->server.Put(pattern, handle);
    impl_->server.Delete(pattern, handle);
  }
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  // The busy wait makes the constructor return only once the server is listening, so a test's
  // first request cannot arrive too early.
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::yield();
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  // `stop` makes `listen_after_bind` return, so the join that follows does not hang.
  impl_->server.stop();
  thread_.join();
}

std::string LoopbackHttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

const std::string& LoopbackHttpsServer::ca_file() const { return ca_file_; }

void LoopbackHttpsServer::reply(ScriptedReply reply) {
  reply_with([reply](const ReceivedRequest&) { return reply; });
}

void LoopbackHttpsServer::reply_with(std::function<ScriptedReply(const ReceivedRequest&)> script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::vector<ReceivedRequest> LoopbackHttpsServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

ReceivedRequest LoopbackHttpsServer::last() const {
  std::lock_guard lock(mutex_);
  // With no request yet, an empty `ReceivedRequest` is returned rather than throwing.
  return received_.empty() ? ReceivedRequest{} : received_.back();
}

HangingUpListener::HangingUpListener() {
  fd_ = bound_loopback_socket(port_);
  listen(fd_, 8);
  thread_ = std::thread([fd = fd_] {
    while (true) {
      int connection = accept(fd, nullptr, nullptr);
      // After the destructor's `shutdown`, `accept` fails, which ends this thread.
      if (connection < 0) return;
      close(connection);
    }
  });
}

HangingUpListener::~HangingUpListener() {
  shutdown(fd_, SHUT_RDWR);
  thread_.join();
  close(fd_);
}

int unused_loopback_port() {
  int port = 0;
  int fd = bound_loopback_socket(port);
  // The socket is closed before returning, so nothing listens on the returned port.
  close(fd);
  return port;
}

}  // namespace tarnvelle::testing
