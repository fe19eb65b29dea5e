#pragma once
// Which servers a request trusts on WinHTTP: the certificates the current user's system
// store trusts, checked by WinHTTP itself. WinHTTP has no per-request roots, and checking a
// certificate by hand happens only after the request has already gone out, so an extra CA
// file cannot be honoured here without sending the token to an unchecked server first.

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "api_client/service_settings.h"

namespace tarnvelle {

// Sets the trust of one request (the system store, with every check of WinHTTP left on).
void configure_tls_trust(HINTERNET request, const ServiceSettings& settings);

// The causes of a failed TLS check as ": "-joined texts, from the error of the call and the
// flags WinHTTP reported with it, with what to do when an extra CA file was set, which
// Windows does not read: its trust comes from the store.
std::string tls_failure_causes(DWORD error, DWORD secure_failure_flags, const ServiceSettings& settings);

}  // namespace tarnvelle
