#pragma once
// The browser sign-in through an OpenID Connect provider: the authorization-code flow with
// PKCE, state and nonce. The provider's addresses come from its discovery document and its
// signing keys from its published key set, both fetched when first needed (the keys again
// when a token names a key not yet known).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "reference_server/sign_in/id_token.h"

namespace tarnvelle::server {

struct OidcSettings {
  std::string issuer;         // https://..., or http:// on this computer only
  std::string client_id;
  std::string client_secret;  // from the environment, never the command line
  std::string redirect_uri;   // this service's /v1/auth/google/callback
  // Sign-ins that may wait on the provider at once; each holds a request thread meanwhile,
  // so the threads that serve everyone else stay free. Beyond it a sign-in is asked to retry.
  int calls_at_once = 2;
};

// https, or http to a loopback address (test providers).
bool is_acceptable_provider_url(const std::string& url);

class OidcClient {
 public:
  explicit OidcClient(OidcSettings settings) : settings_(std::move(settings)) {}

  // A place among the sign-ins waiting on the provider; given back when it goes.
  class CallSlot {
   public:
    explicit CallSlot(std::atomic<int>& count) : count_(&count) {}
    CallSlot(CallSlot&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    CallSlot(const CallSlot&) = delete;
    CallSlot& operator=(const CallSlot&) = delete;
    CallSlot& operator=(CallSlot&&) = delete;
    ~CallSlot() {
      if (count_) --*count_;
    }

   private:
    std::atomic<int>* count_;
  };
  // A slot, or nothing when as many sign-ins as allowed already wait on the provider.
  std::optional<CallSlot> call_slot();
  // Whether a sign-in's start would have to ask the provider (its addresses not yet known).
  bool must_discover();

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
  std::atomic<int> calls_{0};
};

}  // namespace tarnvelle::server
