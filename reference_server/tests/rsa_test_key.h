#pragma once
// RSA keys for tests and fuzz targets that play an ID-token provider: a fresh key and the
// base64url texts of its public numbers, as a key set publishes them.

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace tarnvelle::server::testing {

// A new 2048-bit RSA key.
std::shared_ptr<EVP_PKEY> new_rsa_key();

// The base64url text of one of the key's numbers (OSSL_PKEY_PARAM_RSA_N or _E).
std::string rsa_number_text(EVP_PKEY* key, const char* name);

}  // namespace tarnvelle::server::testing
