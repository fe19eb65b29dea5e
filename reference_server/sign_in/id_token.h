#pragma once
// Checking an OpenID Connect ID token: an RS256 signature by one of the provider's published
// keys (its JWKS), then the issuer, the audience, the time window, the nonce and a verified
// e-mail address. Pure: the caller fetches the keys and gives the time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tarnvelle::server {

// The provider's signing keys by key id (RSA keys only; others are skipped).
class KeySet {
 public:
  static Result<KeySet> read(std::string_view jwks_json);
  const EVP_PKEY* find(const std::string& kid) const;
  std::size_t size() const { return keys_.size(); }

 private:
  std::map<std::string, std::shared_ptr<EVP_PKEY>> keys_;
};

struct TokenExpectations {
  std::string issuer;
  std::string audience;  // the client id
  std::string nonce;
  std::int64_t now = 0;
  std::int64_t leeway_seconds = 60;  // clock difference allowed at the edges
};

struct VerifiedIdentity {
  std::string email;  // lower case
  std::string name;   // may be empty
  std::string picture;
};

// The key id named in the token's header ("" when none), to pick or refresh keys.
Result<std::string> token_key_id(std::string_view token);
Result<VerifiedIdentity> verify_id_token(std::string_view token, const KeySet& keys,
                                         const TokenExpectations& expected);

}  // namespace tarnvelle::server
