#pragma once
// The browser sign-in through an OpenID Connect provider: the authorization-code flow with
// PKCE, state and nonce. The provider's addresses come from its discovery document and its
// signing keys from its published key set, both fetched when first needed (the keys again
// when a token names a key not yet known).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "reference_server/sign_in/id_token.h"

namespace tarnvelle::server {

struct OidcSettings {
  std::string issuer;         // https://..., or http:// on this computer only
  std::string client_id;
  std::string client_secret;  // from the environment, never the command line
  std::string redirect_uri;   // this service's /v1/auth/google/callback
};

// https, or http to a loopback address (test providers).
bool is_acceptable_provider_url(const std::string& url);

class OidcClient {
 public:
  explicit OidcClient(OidcSettings settings) : settings_(std::move(settings)) {}

  // The provider's sign-in address for one browser sign-in.
  Result<std::string> authorization_url(const std::string& state, const std::string& nonce,
                                        const std::string& code_challenge);
  // Redeems the provider's code with the PKCE verifier and checks the ID token it gives.
  Result<VerifiedIdentity> redeem(const std::string& code, const std::string& code_verifier,
                                  const std::string& nonce, std::int64_t now);

 private:
  struct Endpoints {
    std::string authorization;
    std::string token;
    std::string keys;
  };
  Result<Endpoints> endpoints();
  Result<KeySet> keys_for(const std::string& kid, std::int64_t now);

  OidcSettings settings_;
  std::mutex mutex_;
  std::optional<Endpoints> endpoints_;
  std::optional<KeySet> keys_;
  std::int64_t keys_fetched_at_ = 0;
};

}  // namespace tarnvelle::server
