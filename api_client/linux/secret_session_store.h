#pragma once
// The session in the desktop's Secret Service keyring (libsecret): one item with the
// attributes service = com.tarnvelle.app.windows and account = authenticated-session.
// A locked keyring is reported as a failure, never read as "no session", and nothing is
// written or deleted while the item or its keyring is locked.

#include "api_client/session_store.h"

namespace tarnvelle {

inline constexpr const char* kKeyringLockedText =
    "The keyring that holds the Tarnvelle session is locked. Unlock it and try again.";

class SecretSessionStore final : public SessionStore {
 public:
  Result<std::optional<std::string>> read() override;
  Result<void> write(const std::string& secret) override;
  Result<void> remove() override;
};

}  // namespace tarnvelle
