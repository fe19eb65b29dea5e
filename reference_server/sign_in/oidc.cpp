/*
 * Drives an OpenID Connect client against one configured issuer. endpoints() fetches the discovery
 * document once under the mutex and caches the three provider addresses. authorization_url builds
 * the browser's redirect from those addresses. redeem posts the code to the token endpoint, gets a
 * key set through keys_for and hands the ID token to verify_id_token. The mutex guards the cached
 * endpoints, the key set and its fetch time, while the atomic counter handed out through CallSlot
 * bounds how many sign-ins wait on the provider at once.
 */
#include "reference_server/sign_in/oidc.h"

#include <simdjson.h>

#include "base/json_reader.h"
#include "reference_server/sign_in/http_fetch.h"

namespace tarnvelle::server {

namespace {

// A key set is fetched again for an unknown key at most this often.
constexpr std::int64_t kKeyRefreshSeconds = 60;

// Yields an empty string both when the member is missing and when it is not a string, so callers
// test for emptiness or compare rather than check for presence.
std::string text_member(json::Element object, std::string_view key) {
  auto value = json::member(object, key);
  std::string_view text;
  if (!value || value->get_string().get(text)) return {};
  return std::string(text);
}

}  // namespace

bool is_acceptable_provider_url(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  for (const char* local : {"http://127.", "http://localhost:", "http://localhost/", "http://[::1]"}) {
    if (url.rfind(local, 0) == 0) return true;
  }
  return false;
}

// On a lost race compare_exchange_weak reloads taken, so the limit is checked again before every
// increment; with calls_at_once 2 and taken 2 the caller gets nothing.
std::optional<OidcClient::CallSlot> OidcClient::call_slot() {
  int taken = calls_.load();
  do {
    if (taken >= settings_.calls_at_once) return std::nullopt;
  } while (!calls_.compare_exchange_weak(taken, taken + 1));
  return CallSlot(calls_);
}

bool OidcClient::must_discover() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !endpoints_;
}

// Only a success is cached; a failed discovery stores nothing, so the next call fetches again. The
// mutex stays held over the HTTP fetch, so concurrent first callers wait for one fetch instead of
// each fetching.
Result<OidcClient::Endpoints> OidcClient::endpoints() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (endpoints_) return *endpoints_;
  // Trailing slashes are dropped only to build the discovery address; the issuer comparison below
  // uses the configured text unchanged.
  std::string base = settings_.issuer;
  while (!base.empty() && base.back() == '/') base.pop_back();
  TRY_ASSIGN(reply, http_get(base + "/.well-known/openid-configuration"));
  if (reply.status != 200) {
    return fail("its discovery document answered HTTP " + std::to_string(reply.status));
  }
  simdjson::dom::parser parser;
  auto root = json::parse(parser, reply.body);
  if (!root || !root->is_object()) return fail("its discovery document is not valid JSON");
  // The document must describe the issuer it was fetched for.
  if (text_member(*root, "issuer") != settings_.issuer) {
    return fail("its discovery document names another issuer");
  }
  Endpoints found{text_member(*root, "authorization_endpoint"), text_member(*root, "token_endpoint"),
                  text_member(*root, "jwks_uri")};
  for (const std::string* url : {&found.authorization, &found.token, &found.keys}) {
    if (!is_acceptable_provider_url(*url)) return fail("its discovery document lacks a usable address");
  }
  endpoints_ = found;
  return found;
}

Result<std::string> OidcClient::authorization_url(const std::string& state, const std::string& nonce,
                                                  const std::string& code_challenge) {
  TRY_ASSIGN(found, endpoints());
  const char separator = found.authorization.find('?') == std::string::npos ? '?' : '&';
  return found.authorization + separator + "response_type=code&client_id=" +
         url_encode(settings_.client_id) + "&redirect_uri=" + url_encode(settings_.redirect_uri) +
         "&scope=openid%20email%20profile&state=" + url_encode(state) + "&nonce=" + url_encode(nonce) +
         "&code_challenge=" + url_encode(code_challenge) + "&code_challenge_method=S256";
}

Result<KeySet> OidcClient::keys_for(const std::string& kid, std::int64_t now) {
  // endpoints() takes the mutex itself, so it has to run before this lock is taken, as std::mutex
  // is not recursive.
  TRY_ASSIGN(found, endpoints());
  std::lock_guard<std::mutex> lock(mutex_);
  const bool known = keys_ && keys_->find(kid) != nullptr;
  // Refetches only for an unknown kid, and then at most once per kKeyRefreshSeconds: with a set
  // fetched at 1000, an unknown kid at 1030 gets the old set back, one at 1060 causes a new fetch.
  if (!known && (!keys_ || now - keys_fetched_at_ >= kKeyRefreshSeconds)) {
    TRY_ASSIGN(reply, http_get(found.keys));
    if (reply.status != 200) return fail("its key set answered HTTP " + std::to_string(reply.status));
    TRY_ASSIGN(set, KeySet::read(reply.body));
    keys_ = std::move(set);
    keys_fetched_at_ = now;
  }
  return *keys_;
}

Result<VerifiedIdentity> OidcClient::redeem(const std::string& code, const std::string& code_verifier,
                                            const std::string& nonce, std::int64_t now) {
  TRY_ASSIGN(found, endpoints());
  TRY_ASSIGN(reply, http_post_form(found.token, {{"grant_type", "authorization_code"},
                                                 {"code", code},
                                                 {"redirect_uri", settings_.redirect_uri},
                                                 {"client_id", settings_.client_id},
                                                 {"client_secret", settings_.client_secret},
                                                 {"code_verifier", code_verifier}}));
  if (reply.status != 200) return fail("its token endpoint answered HTTP " + std::to_string(reply.status));
  simdjson::dom::parser parser;
  auto root = json::parse(parser, reply.body);
  if (!root || !root->is_object()) return fail("its token reply is not valid JSON");
  const std::string token = text_member(*root, "id_token");
  if (token.empty()) return fail("its token reply has no ID token");
  // The key id in the token chooses whether keys_for must look for a newer key set.
  TRY_ASSIGN(kid, token_key_id(token));
  TRY_ASSIGN(keys, keys_for(kid, now));
  return verify_id_token(token, keys,
                         TokenExpectations{settings_.issuer, settings_.client_id, nonce, now, 60});
}

}  // namespace tarnvelle::server
