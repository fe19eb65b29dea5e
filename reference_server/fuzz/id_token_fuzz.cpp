// ID tokens and key sets as a provider (or someone in its place) might send them. Input
// starting with "{" is read as a key set; anything else as a token checked against a fixed
// key set made at start.
#include <openssl/core_names.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "reference_server/common/crypto.h"
#include "reference_server/sign_in/id_token.h"
#include "reference_server/tests/rsa_test_key.h"

using namespace tarnvelle::server;

namespace {

const KeySet& keys() {
  static const KeySet set = [] {
    const auto key = testing::new_rsa_key();
    const std::string jwks = R"({"keys":[{"kty":"RSA","kid":"k1","n":")" +
                             testing::rsa_number_text(key.get(), OSSL_PKEY_PARAM_RSA_N) + R"(","e":")" +
                             testing::rsa_number_text(key.get(), OSSL_PKEY_PARAM_RSA_E) + R"("}]})";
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
