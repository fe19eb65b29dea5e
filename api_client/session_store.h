#pragma once
// Where the signed-in session's text is kept: one secret under fixed names. Kept behind
// this small interface so the session commands run against the desktop's credential store
// and against an in-memory store in tests alike.

#include <optional>
#include <string>

#include "app_identity_values.h"
#include "base/result.h"

namespace tarnvelle {

// The application identifier (a literal underneath, so its text ends in NUL for C calls).
inline constexpr const char* kSessionServiceName = kApplicationId.data();
inline constexpr const char* kSessionAccountName = "authenticated-session";

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  // The stored text, or nullopt when nothing is stored. Fails with the store's own text.
  virtual Result<std::optional<std::string>> read() = 0;
  // Stores `secret`, replacing an earlier one.
  virtual Result<void> write(const std::string& secret) = 0;
  // Removes the stored secret; nothing stored counts as success.
  virtual Result<void> remove() = 0;
};

}  // namespace tarnvelle
