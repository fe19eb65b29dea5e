#pragma once
// Where the signed-in session's text is kept: one secret under fixed names. Kept behind
// this small interface so the session commands run against the desktop's credential store
// and against an in-memory store in tests alike.

#include <optional>
#include <string>

#include "analytics/result.h"

namespace tarnvelle {

inline constexpr const char* kSessionServiceName = "com.tarnvelle.app.windows";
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
