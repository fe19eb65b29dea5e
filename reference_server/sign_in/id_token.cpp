/*
 * Checks a signed OpenID Connect ID token against RSA keys built from a JWKS document.
 * KeySet::read turns each usable JWKS entry into an OpenSSL public key stored by key id.
 * token_key_id reads the key id from the header without checking it, so the caller can pick or
 * refresh keys. verify_id_token splits the token and checks the RS256 signature over the encoded
 * header and payload with the key from KeySet::find. Only then does it read the claims and test
 * issuer, audience, time window, nonce and e-mail.
 */
#include "reference_server/sign_in/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "base/json_reader.h"
#include "reference_server/common/crypto.h"

namespace tarnvelle::server {

namespace {

// OpenSSL objects, each owned from the call that makes it and freed on every path out.
template <auto Free>
struct Freer {
  // Free is a function pointer given as a template argument, so each alias below gets a stateless
  // deleter that calls the matching OpenSSL free function.
  template <class T>
  void operator()(T* object) const { Free(object); }
};
using Bignum = std::unique_ptr<BIGNUM, Freer<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;

Bignum big_number(const std::string& bytes) {
  // The bytes are read as a big-endian unsigned integer, as JWKS n and e are encoded; the result
  // is null when OpenSSL fails.
  return Bignum(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), nullptr));
}

// An RSA public key from its modulus and exponent, or null.
std::shared_ptr<EVP_PKEY> rsa_key(const std::string& modulus, const std::string& exponent) {
  Bignum n = big_number(modulus), e = big_number(exponent);
  if (!n || !e) return nullptr;
  const ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!builder) return nullptr;
  Params params;
  // Both parameters must be pushed before the builder becomes a parameter array; if either push
  // fails, params stays null and the function gives up.
  if (OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) == 1) {
    params.reset(OSSL_PARAM_BLD_to_param(builder.get()));
  }
  if (!params) return nullptr;
  Key key;
  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (context && EVP_PKEY_fromdata_init(context.get()) == 1) {
    EVP_PKEY* made = nullptr;
    EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get());
    key.reset(made);
  }
  if (!key) return nullptr;
  // Keys shorter than 2048 bits are not trusted for sign-in.
  if (EVP_PKEY_get_bits(key.get()) < 2048) return nullptr;
  return std::shared_ptr<EVP_PKEY>(std::move(key));
}

bool rs256_valid(const EVP_PKEY* key, std::string_view signed_part, const std::string& signature) {
  const DigestContext context(EVP_MD_CTX_new());
  if (!context) return false;
  // Only a return of 1 from both calls means a valid signature; the const_cast is there because
  // the init call takes a non-const key.
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, const_cast<EVP_PKEY*>(key)) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                          signed_part.size()) == 1;
}

struct Parts {
  std::string_view header, payload, signature;
};

Result<Parts> split_token(std::string_view token) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Exactly two dots are required: "a.b.c" gives header "a", payload "b" and signature "c", while
  // "a.b" and "a.b.c.d" fail.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return fail("the ID token is not a signed token");
  }
  return Parts{token.substr(0, first), token.substr(first + 1, second - first - 1),
               token.substr(second + 1)};
}

Result<std::string> decoded(std::string_view part) {
  auto bytes = base64url_decode(part);
  if (!bytes) return fail("the ID token is not encoded correctly");
  return *bytes;
}

std::optional<std::string> text_member(json::Element object, std::string_view key) {
  auto value = json::member(object, key);
  std::string_view text;
  // A nonzero error code from get means the value is not a string, so a missing key and a
  // non-string value both give nullopt.
  if (!value || value->get_string().get(text)) return std::nullopt;
  return std::string(text);
}

std::optional<double> number_member(json::Element object, std::string_view key) {
  auto value = json::member(object, key);
  if (!value) return std::nullopt;
  auto number = json::read_number(*value);
  // Infinity and NaN are refused, so the time checks in verify_id_token compare real instants.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return *number;
}

}  // namespace

Result<KeySet> KeySet::read(std::string_view jwks_json) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, jwks_json);
  if (!root) return fail("the provider's keys are not valid JSON");
  auto list = json::member(*root, "keys");
  simdjson::dom::array keys;
  if (!list || list->get_array().get(keys)) return fail("the provider's keys have no list of keys");
  KeySet set;
  for (json::Element entry : keys) {
    // An entry is kept only if it is RSA; use and alg are checked only when present. Entries with
    // bad base64url, or keys that rsa_key rejects, are skipped without error, so the set may hold
    // no keys at all.
    if (text_member(entry, "kty") != "RSA") continue;
    if (auto use = text_member(entry, "use"); use && *use != "sig") continue;
    if (auto alg = text_member(entry, "alg"); alg && *alg != "RS256") continue;
    auto n = text_member(entry, "n"), e = text_member(entry, "e");
    if (!n || !e) continue;
    auto modulus = base64url_decode(*n), exponent = base64url_decode(*e);
    if (!modulus || !exponent) continue;
    auto key = rsa_key(*modulus, *exponent);
    // An entry without a kid is stored under "", and a repeated kid replaces the earlier key.
    if (key) set.keys_[text_member(entry, "kid").value_or("")] = std::move(key);
  }
  return set;
}

// An exact key-id match, including a stored "" entry, wins before the single-key fallback below.
const EVP_PKEY* KeySet::find(const std::string& kid) const {
  auto found = keys_.find(kid);
  if (found != keys_.end()) return found->second.get();
  // A token without a key id may use the only key there is.
  if (kid.empty() && keys_.size() == 1) return keys_.begin()->second.get();
  return nullptr;
}

Result<std::string> token_key_id(std::string_view token) {
  TRY_ASSIGN(parts, split_token(token));
  TRY_ASSIGN(header_text, decoded(parts.header));
  simdjson::dom::parser parser;
  auto header = json::parse(parser, header_text);
  if (!header || !header->is_object()) return fail("the ID token's header is not valid");
  // The header is decoded but not verified, so this id may only select keys.
  return text_member(*header, "kid").value_or("");
}

Result<VerifiedIdentity> verify_id_token(std::string_view token, const KeySet& keys,
                                         const TokenExpectations& expected) {
  TRY_ASSIGN(parts, split_token(token));
  TRY_ASSIGN(header_text, decoded(parts.header));
  TRY_ASSIGN(signature, decoded(parts.signature));
  // Header and claims each get their own parser, because a simdjson parser's elements stay valid
  // only until that parser parses again.
  simdjson::dom::parser header_parser;
  auto header = json::parse(header_parser, header_text);
  if (!header || !header->is_object()) return fail("the ID token's header is not valid");
  // Only the algorithm agreed for this service: never "none", never a shared-secret one.
  if (text_member(*header, "alg") != "RS256") return fail("the ID token is not signed with RS256");
  const EVP_PKEY* key = keys.find(text_member(*header, "kid").value_or(""));
  if (!key) return fail("the ID token is signed with an unknown key");
  // The signature covers the token's encoded text up to the second dot, not the decoded JSON. For
  // "a.b.c" the signed part is "a.b", of length 1 + 1 + 1. The claims are decoded only after this
  // check passes.
  const std::string_view signed_part =
      token.substr(0, parts.header.size() + 1 + parts.payload.size());
  if (!rs256_valid(key, signed_part, signature)) return fail("the ID token's signature is not valid");

  TRY_ASSIGN(payload_text, decoded(parts.payload));
  simdjson::dom::parser parser;
  auto claims = json::parse(parser, payload_text);
  if (!claims || !claims->is_object()) return fail("the ID token's claims are not valid");
  if (text_member(*claims, "iss") != expected.issuer) return fail("the ID token comes from another issuer");

  // aud may be one string or an array. Non-string array items are ignored, and any other type
  // leaves the list empty, so the check below fails.
  std::vector<std::string> audiences;
  if (auto single = text_member(*claims, "aud")) {
    audiences.push_back(*single);
  } else if (auto list = json::member(*claims, "aud")) {
    simdjson::dom::array items;
    if (!list->get_array().get(items)) {
      for (json::Element item : items) {
        std::string_view text;
        if (!item.get_string().get(text)) audiences.emplace_back(text);
      }
    }
  }
  bool ours = false;
  for (const auto& audience : audiences) ours = ours || audience == expected.audience;
  if (!ours) return fail("the ID token is meant for another client");
  // With several audiences the party it was issued to must be this client.
  if (audiences.size() > 1 && text_member(*claims, "azp") != expected.audience) {
    return fail("the ID token is meant for another client");
  }

  const auto expires = number_member(*claims, "exp");
  if (!expires) return fail("the ID token has no expiry");
  // exp is required. With now 1000 and leeway 60, a token with exp 941 passes (940 < 941) and one
  // with exp 940 has expired.
  if (static_cast<double>(expected.now - expected.leeway_seconds) >= *expires) {
    return fail("the ID token has expired");
  }
  // nbf and iat are optional; each may lie at most leeway seconds ahead, so with now 1000 and
  // leeway 60 a value of 1061 is refused.
  if (auto not_before = number_member(*claims, "nbf");
      not_before && *not_before > static_cast<double>(expected.now + expected.leeway_seconds)) {
    return fail("the ID token is not valid yet");
  }
  if (auto issued = number_member(*claims, "iat");
      issued && *issued > static_cast<double>(expected.now + expected.leeway_seconds)) {
    return fail("the ID token is not valid yet");
  }
  const auto nonce = text_member(*claims, "nonce");
  // A missing nonce fails just as a mismatch does; the comparison uses constant_time_equal rather
  // than ==.
  if (!nonce || !constant_time_equal(*nonce, expected.nonce)) {
    return fail("the ID token does not belong to this sign-in");
  }

  VerifiedIdentity identity;
  identity.email = text_member(*claims, "email").value_or("");
  if (identity.email.empty()) return fail("the provider did not give an e-mail address");
  // Some providers write the flag as a text.
  bool verified = false;
  if (auto flag = json::member(*claims, "email_verified")) {
    bool value = false;
    // The flag counts only as JSON true or the text "true"; a missing flag or any other value
    // leaves verified false.
    verified = (!flag->get_bool().get(value) && value) || text_member(*claims, "email_verified") == "true";
  }
  if (!verified) return fail("the provider has not verified this e-mail address");
  // std::tolower runs byte by byte, so in the default C locale only ASCII letters change; this
  // happens after all the checks.
  for (char& c : identity.email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  identity.name = text_member(*claims, "name").value_or("");
  identity.picture = text_member(*claims, "picture").value_or("");
  return identity;
}

}  // namespace tarnvelle::server
