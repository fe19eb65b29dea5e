/*
 * Makes a fresh 2048-bit RSA key with OpenSSL and reads its public numbers out for tests that act
 * as an ID-token provider. The key is owned by a shared_ptr that frees it with EVP_PKEY_free. A
 * number is read as big-endian bytes and given as base64url text.
 */
#include "reference_server/tests/rsa_test_key.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <stdexcept>

#include "reference_server/common/crypto.h"

namespace tarnvelle::server::testing {

std::shared_ptr<EVP_PKEY> new_rsa_key() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (!key) throw std::runtime_error("no test key");
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

std::string rsa_number_text(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  EVP_PKEY_get_bn_param(key, name, &number);
  // BN_num_bytes gives the shortest length that holds the number, so the bytes start with no zero
  // padding.
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return base64url(bytes);
}

}  // namespace tarnvelle::server::testing
