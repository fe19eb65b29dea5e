/*
 * Sets the TLS versions a WinHTTP request may use and turns a failed TLS check into readable
 * causes. configure_tls_trust asks for TLS 1.2 and 1.3 together, then retries with 1.2 alone if
 * the pair is refused. tls_failure_causes merges the call's error code into the callback's flags
 * through flag_of_error. It then joins a text for each set flag in a fixed table order, adding
 * advice when a CA file was configured.
 */
#include "api_client/windows/tls_trust_winhttp.h"

#include <utility>

namespace tarnvelle {

void configure_tls_trust(HINTERNET request, const ServiceSettings&) {
  // TLS 1.2 and later; the certificate, its name, dates and revocation are WinHTTP's checks.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
  // Only where the headers define the TLS 1.3 flag; otherwise the request asks for TLS 1.2 alone.
  protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
  if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
    // Systems without TLS 1.3 in WinHTTP refuse the pair; TLS 1.2 alone then.
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(request, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
  }
}

namespace {

// The single-cause errors, as the flag of the same cause.
DWORD flag_of_error(DWORD error) {
  // Unlisted errors map to 0, which adds no flag. This is why the security-channel cause appears
  // only when the callback reported it.
  switch (error) {
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED;
    case ERROR_WINHTTP_SECURE_INVALID_CERT: return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
    case ERROR_WINHTTP_SECURE_INVALID_CA: return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
    default: return 0;
  }
}

}  // namespace

std::string tls_failure_causes(DWORD error, DWORD flags, const ServiceSettings& settings) {
  // Adds the cause named by the error itself, so a cause shows even if the callback set no flags.
  // If the flag was already set, the OR changes nothing, and the cause is not repeated.
  flags |= flag_of_error(error);
  static const std::pair<DWORD, const char*> kCauses[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "the certificate's revocation could not be checked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "the certificate is not valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "the certificate has been revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "the certificate is not issued by an authority this computer trusts"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "the certificate is for another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "the certificate has expired or is not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the secure channel could not be set up"},
  };
  std::string text;
  // Texts follow the table's order, not the order of the bits. For example, error
  // ERROR_WINHTTP_SECURE_INVALID_CA with flags 0 yields exactly ": the certificate is not issued
  // by an authority this computer trusts".
  for (const auto& [flag, cause] : kCauses) {
    if (flags & flag) text += std::string(": ") + cause;
  }
  // The advice is given only when the trust failure is an unknown authority and a CA file was set.
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) && !settings.ca_file.empty()) {
    text += ": on Windows the extra CA file is not read; add its certificate to the current "
            "user's Trusted Root Certification Authorities instead";
  }
  return text;
}

}  // namespace tarnvelle
