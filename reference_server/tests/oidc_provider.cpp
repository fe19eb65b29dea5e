/*
 * Runs a test OpenID Connect provider on an httplib server in its own thread. The constructor
 * binds a loopback port, registers discovery, key set, authorization and token handlers, then
 * starts listening and waits until the server runs. The authorization handler records the query
 * and stores a grant under a fresh code; the token handler removes that grant on a successful
 * exchange after checking client, return address and PKCE, and answers with an ID token that
 * make_token builds from shape_ and the clock. mutex_ guards the grants and the recorded query
 * shared by handler threads.
 */
#include "reference_server/tests/oidc_provider.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "base/json_writer.h"
#include "reference_server/common/crypto.h"
#include "reference_server/sign_in/http_fetch.h"
#include "reference_server/tests/rsa_test_key.h"

namespace tarnvelle::server::testing {

namespace {

// Uses the two-step EVP_DigestSign: the first call with a null buffer reports the largest size,
// the second writes the signature, and the resize trims it to the length actually written.
std::string rs256(EVP_PKEY* key, const std::string& data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t size = 0;
  EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
  EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  std::string signature(size, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                 reinterpret_cast<const unsigned char*>(data.data()), data.size());
  EVP_MD_CTX_free(context);
  signature.resize(size);
  return signature;
}

// A missing parameter reads as an empty string, so the handlers compare values without separate
// presence checks.
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

}  // namespace

OidcProvider::OidcProvider(const Clock& clock) : clock_(clock), key_(new_rsa_key()), stranger_(new_rsa_key()) {
  // The port is bound before any handler is registered, so base_ is set before the handlers build
  // URLs from it.
  const int port = server_.bind_to_any_port("127.0.0.1");
  base_ = "http://127.0.0.1:" + std::to_string(port);

  server_.Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
    json::Writer out;
    out.begin_object()
        .key("issuer").string(base_)
        .key("authorization_endpoint").string(base_ + "/authorize")
        .key("token_endpoint").string(base_ + "/token")
        .key("jwks_uri").string(base_ + "/jwks")
        .end_object();
    res.set_content(out.take(), "application/json");
  });
  // Only key_ is published, so tokens signed with stranger_ cannot be verified against this set;
  // the kid matches TokenShape's default.
  server_.Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
    json::Writer out;
    out.begin_object().key("keys").begin_array()
        .begin_object()
        .key("kty").string("RSA").key("use").string("sig").key("alg").string("RS256")
        .key("kid").string("test-key-1")
        .key("n").string(rsa_number_text(key_.get(), OSSL_PKEY_PARAM_RSA_N))
        .key("e").string(rsa_number_text(key_.get(), OSSL_PKEY_PARAM_RSA_E))
        .end_object()
        .end_array().end_object();
    res.set_content(out.take(), "application/json");
  });
  server_.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The query is replaced on each request, so last_authorization shows only the latest sign-in.
    last_authorization_.clear();
    for (const auto& [name, value] : req.params) last_authorization_[name] = value;
    const std::string back = param(req, "redirect_uri") + "?state=" + url_encode(param(req, "state"));
    // deny_ is one-shot: it is reset here, so only the next sign-in is refused and the one after
    // succeeds.
    if (deny_) {
      deny_ = false;
      res.set_redirect(back + "&error=access_denied");
      return;
    }
    // Codes run grant-1, grant-2 and on; each grant keeps the redirect, PKCE challenge and nonce
    // for the token exchange.
    const std::string code = "grant-" + std::to_string(++next_code_);
    grants_[code] = Grant{param(req, "redirect_uri"), param(req, "code_challenge"), param(req, "nonce")};
    res.set_redirect(back + "&code=" + code);
  });
  server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
    // The sleep comes before the lock, so a slow token answer does not hold up /authorize or
    // last_authorization; the delay is atomic because the test thread sets it while handlers run.
    std::this_thread::sleep_for(std::chrono::milliseconds(token_delay_ms_.load()));
    std::lock_guard<std::mutex> lock(mutex_);
    ++token_requests_;
    auto found = grants_.find(param(req, "code"));
    // Short-circuiting checks that the code exists before found->second is read.
    const bool ok = found != grants_.end() && param(req, "grant_type") == "authorization_code" &&
                    param(req, "client_id") == kClientId && param(req, "client_secret") == kClientSecret &&
                    param(req, "redirect_uri") == found->second.redirect_uri &&
                    verifier_matches_challenge(param(req, "code_verifier"), found->second.challenge);
    if (!ok) {
      res.status = 400;
      res.set_content(R"({"error":"invalid_grant"})", "application/json");
      return;
    }
    // The nonce is copied first because erasing the grant invalidates found.
    const std::string nonce = found->second.nonce;
    grants_.erase(found);
    json::Writer out;
    out.begin_object().key("access_token").string("provider-access").key("token_type").string("Bearer")
        .key("id_token").string(make_token(nonce)).end_object();
    res.set_content(out.take(), "application/json");
  });

  // The constructor spins until the server runs, so a test can call the endpoints as soon as it
  // returns.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

OidcProvider::~OidcProvider() {
  // stop ends listen_after_bind, letting the join finish.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::map<std::string, std::string> OidcProvider::last_authorization() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_authorization_;
}

// Fields of shape_ go into the token: an empty iss, aud or nonce falls back to the issuer, the
// client id or the request's nonce, and aud, email, email_verified and name are inserted as raw
// JSON so a test can give any shape.
std::string OidcProvider::make_token(const std::string& nonce) {
  const TokenShape& s = shape_;
  json::Writer header;
  header.begin_object().key("alg").string(s.alg).key("typ").string("JWT").key("kid").string(s.kid).end_object();
  const std::int64_t now = clock_.now_seconds();
  json::Writer claims;
  claims.begin_object()
      .key("iss").string(s.iss.empty() ? base_ : s.iss)
      .key("sub").string("provider-user-1")
      .key("aud").raw(s.aud.empty() ? "\"" + std::string(kClientId) + "\"" : s.aud)
      .key("iat").integer(now)
      .key("exp").integer(now + s.expires_in)
      .key("nonce").string(s.nonce.empty() ? nonce : s.nonce)
      .key("email").raw(s.email)
      .key("email_verified").raw(s.email_verified)
      .key("name").raw(s.name)
      .end_object();
  const std::string signed_part = base64url(header.take()) + "." + base64url(claims.take());
  std::string signature = rs256((s.sign_with_stranger_key ? stranger_ : key_).get(), signed_part);
  // Flipping the lowest bit of byte 10 changes the signature while keeping its length; with alg
  // "none" the signature is cleared.
  if (s.break_signature) signature[10] = static_cast<char>(signature[10] ^ 1);
  if (s.alg == "none") signature.clear();
  return signed_part + "." + base64url(signature);
}

}  // namespace tarnvelle::server::testing
