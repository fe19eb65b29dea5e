// ID tokens and key sets as a provider (or someone in its place) might send them. Input
// starting with "{" is read as a key set; anything else as a token checked against a fixed
// key set made at start.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/crypto.h"
#include "server/id_token.h"

using namespace tarnvelle::server;

namespace {

std::string big_param(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  EVP_PKEY_get_bn_param(key, name, &number);
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return base64url(bytes);
}

const KeySet& keys() {
  static const KeySet set = [] {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    const std::string jwks = R"({"keys":[{"kty":"RSA","kid":"k1","n":")" +
                             big_param(key, OSSL_PKEY_PARAM_RSA_N) + R"(","e":")" +
                             big_param(key, OSSL_PKEY_PARAM_RSA_E) + R"("}]})";
    EVP_PKEY_free(key);
    auto read = KeySet::read(jwks);
    if (!read || read->size() != 1) std::abort();
    return *read;
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text[0] == '{') {
    (void)KeySet::read(text);
    return 0;
  }
  (void)token_key_id(text);
  // Nothing here is signed by the key: a token that passes is a fault.
  if (verify_id_token(text, keys(), TokenExpectations{"https://issuer.example", "client", "nonce", 1717416000, 60})) {
    std::abort();
  }
  if (auto decoded = base64url_decode(text); decoded && base64url(*decoded) != text) std::abort();
  return 0;
}
