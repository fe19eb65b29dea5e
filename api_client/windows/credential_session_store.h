#pragma once
// The session in the Windows Credential Manager: one generic credential of the current
// user whose target is "<service>/<account>" (service com.tarnvelle.app.windows, account
// authenticated-session) and whose secret is the session text in UTF-8.

#include <string>

#include "api_client/session_store.h"

namespace tarnvelle {

// The Credential Manager keeps at most this many secret bytes in one credential.
inline constexpr std::size_t kCredentialSecretMaxBytes = 5 * 512;

class CredentialSessionStore final : public SessionStore {
 public:
  explicit CredentialSessionStore(std::string service = kSessionServiceName,
                                  std::string account = kSessionAccountName);

  Result<std::optional<std::string>> read() override;
  Result<void> write(const std::string& secret) override;
  Result<void> remove() override;

  // The credential's target name, as the Credential Manager lists it.
  std::string target_name() const { return service_ + "/" + account_; }

 private:
  std::string service_;
  std::string account_;
};

}  // namespace tarnvelle
