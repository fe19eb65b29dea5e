#pragma once
// Which servers a request trusts: the system's roots plus, when set, the extra CA file of
// the settings (a self-hosted service's own certificate). Each TLS backend of libcurl
// does this its own way, so one file per backend implements it.

#include <curl/curl.h>

#include "api_client/service_settings.h"

namespace tarnvelle {

// Sets the trust of `handle` for this request; `settings` must outlive the transfer.
void configure_tls_trust(CURL* handle, const ServiceSettings& settings);

}  // namespace tarnvelle
