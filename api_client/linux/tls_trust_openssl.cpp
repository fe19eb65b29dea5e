// TLS trust on libcurl's OpenSSL backend: curl fills the store from the system's CA
// bundle, then the extra CA file is added to that same store.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "api_client/linux/tls_trust_curl.h"

namespace tarnvelle {

namespace {

// Adds the extra CA file to the store curl already filled from the system, so a
// self-hosted service's own certificate is trusted without dropping the usual roots.
CURLcode add_extra_ca(CURL*, void* ssl_context, void* ca_file) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  if (X509_STORE_load_file(store, static_cast<const char*>(ca_file)) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

void configure_tls_trust(CURL* handle, const ServiceSettings& settings) {
  if (settings.ca_file.empty()) return;
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, settings.ca_file.c_str());
}

}  // namespace tarnvelle
