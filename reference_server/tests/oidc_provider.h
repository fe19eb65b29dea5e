#pragma once
// A small OpenID Connect provider on a free loopback port for the browser sign-in tests: its
// own RSA key made at start, discovery, an authorization endpoint that signs in one fixed
// user at once, a token endpoint that checks the client secret, the return address and PKCE,
// and the published key set. Each test shapes the ID token it hands out.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reference_server/program/clock.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tarnvelle::server::testing {

// What goes into the next ID token; every member as JSON text so a test can give odd shapes.
struct TokenShape {
  std::string alg = "RS256";
  std::string kid = "test-key-1";
  std::string iss;                      // empty: the provider's issuer
  std::string aud;                      // empty: the client id
  std::int64_t expires_in = 300;
  std::string nonce;                    // empty: the nonce of the authorization request
  std::string email = "\"river@example.com\"";
  std::string email_verified = "true";
  std::string name = "\"River Song\"";
  bool sign_with_stranger_key = false;  // a key the provider does not publish
  bool break_signature = false;
};

class OidcProvider {
 public:
  static constexpr const char* kClientId = "tarnvelle-test-client";
  static constexpr const char* kClientSecret = "test-secret-not-for-use";

  explicit OidcProvider(const Clock& clock);
  ~OidcProvider();

  std::string issuer() const { return base_; }
  TokenShape& shape() { return shape_; }
  // The authorization request's query of the last sign-in.
  std::map<std::string, std::string> last_authorization() const;
  // Deny the next sign-in (error=access_denied) instead of signing in.
  void deny_next() { deny_ = true; }
  int token_requests() const { return token_requests_; }
  // The token endpoint answers only after this long (a slow provider).
  void delay_tokens(std::chrono::milliseconds delay) { token_delay_ms_ = static_cast<int>(delay.count()); }

 private:
  std::string make_token(const std::string& nonce);

  const Clock& clock_;
  httplib::Server server_;
  std::thread thread_;
  std::string base_;
  std::shared_ptr<EVP_PKEY> key_, stranger_;
  TokenShape shape_;
  bool deny_ = false;
  int token_requests_ = 0;
  std::atomic<int> token_delay_ms_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> last_authorization_;
  struct Grant {
    std::string redirect_uri, challenge, nonce;
  };
  std::map<std::string, Grant> grants_;
  int next_code_ = 0;
};

}  // namespace tarnvelle::server::testing
