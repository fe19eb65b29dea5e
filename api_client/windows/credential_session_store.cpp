/*
 * Keeps one secret string in a generic Windows credential named by target_name(). Read, write and
 * remove each convert that name to UTF-16 first, and a conversion failure ends the call before the
 * store is touched. A missing credential reads as an empty optional and removes as success, so
 * callers can clear without checking first.
 */
#include "api_client/windows/credential_session_store.h"

#include <windows.h>
#include <wincred.h>

#include <memory>

#include "platform/windows/wide_text.h"
#include "platform/windows/win32_error.h"

namespace tarnvelle {

namespace {

// Frees the buffer CredReadW allocates with CredFree, on every return after a successful read.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};
using OwnedCredential = std::unique_ptr<CREDENTIALW, CredentialFree>;

}  // namespace

CredentialSessionStore::CredentialSessionStore(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

Result<std::optional<std::string>> CredentialSessionStore::read() {
  TRY_ASSIGN(target, win32::to_utf16(target_name()));
  CREDENTIALW* found = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    const DWORD code = GetLastError();
    // Not found is an answer, not an error: the caller gets an empty optional, while every other
    // code fails with its system text.
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return win32::fail_with(code);
  }
  OwnedCredential credential(found);
  const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
  // The blob is raw bytes with no closing zero, so its length comes from CredentialBlobSize. A
  // stored "secret" reads back as 6 bytes.
  return std::optional<std::string>{std::string(bytes ? bytes : "", credential->CredentialBlobSize)};
}

Result<void> CredentialSessionStore::write(const std::string& secret) {
  // Checked here rather than left to the store, so an oversized session never replaces a
  // stored one and the user reads why.
  if (secret.size() > kCredentialSecretMaxBytes) {
    return fail("The session is too large for the Windows Credential Manager.");
  }
  TRY_ASSIGN(target, win32::to_utf16(target_name()));
  TRY_ASSIGN(user, win32::to_utf16(account_));
  // Zero-initialised, so every field not set below stays empty.
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  // CredWriteW takes a non-const pointer. The struct only points into secret, target and user,
  // which must outlive the call.
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // A credential with the same target and type is replaced, which is how a second write overwrites
  // the first.
  if (!CredWriteW(&credential, 0)) return win32::fail_with_last_error();
  return {};
}

Result<void> CredentialSessionStore::remove() {
  TRY_ASSIGN(target, win32::to_utf16(target_name()));
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_FOUND) return win32::fail_with(code);
  }
  return {};
}

}  // namespace tarnvelle
