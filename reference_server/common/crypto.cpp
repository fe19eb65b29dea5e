/*
 * Supplies the server's random values, encodings, hashes and PKCE checks on top of OpenSSL. Every
 * random value starts in random_bytes, which ends the process rather than return weak bytes.
 * random_below, random_token and random_uuid shape those bytes. base64url and hex turn bytes into
 * text, sha256 and HMAC hash them, and the PKCE checks combine format validation,
 * base64url(sha256(...)) and constant-time comparison.
 */
#include "reference_server/common/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace tarnvelle::server {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A zero count returns an empty string without calling OpenSSL; any failure of RAND_bytes ends
  // the process.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    std::fputs("tarnvelle-server: the random source failed\n", stderr);
    std::abort();
  }
  return out;
}

std::uint32_t random_below(std::uint32_t bound) {
  // Rejection sampling keeps every value equally likely.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
  for (;;) {
    const std::string bytes = random_bytes(4);
    std::uint32_t value = 0;
    // The four bytes are read big-endian into one 32-bit value.
    for (unsigned char byte : bytes) value = (value << 8) | byte;
    if (value < limit) return value % bound;
  }
}

std::string random_token() { return base64url(random_bytes(32)); }

std::string random_uuid() {
  std::string bytes = random_bytes(16);
  // Forces the version nibble to 4 and the top two bits of byte 8 to binary 10, as version-4 UUIDs
  // require; all other bits stay random.
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  // The 32 hex digits are split 8-4-4-4-12 with dashes.
  const std::string digits = hex(bytes);
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20);
}

std::string base64url(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Unpadded output is ceil(4n/3) characters; for 32 bytes, (128 + 2) / 3 = 43.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  // Without padding, one leftover byte gives two characters and two leftover bytes give three.
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // One character carries only six bits, less than a byte, so an encoder never leaves a remainder
  // of one.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  // Example: "AA" gives 12 bits, one zero byte and four left-over zero bits, so it decodes. "AB"
  // leaves a 1 among those four bits and is refused.
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '-') value = 62;
    else if (c == '_') value = 63;
    if (value < 0) return std::nullopt;
    // Bits shifted past the top of buffer are never read again; only the lowest `bits` bits are
    // still pending.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  // Left-over bits must be zero: each byte string has one encoding.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High nibble first with lower-case digits, so each byte becomes two characters.
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string sha256_hex(std::string_view data) { return hex(sha256(data)); }

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest length comes back in `length` (32 for SHA-256), giving 64 hex characters.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
  return hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Different lengths return at once. Equal-length contents are compared with no early exit by
  // OR-ing every byte difference together.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

namespace {
bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}
bool is_base64url(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_';
}
}  // namespace

bool is_valid_code_verifier(std::string_view verifier) {
  // Both the length range and the character set must hold; anything else is refused before any
  // hashing.
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  for (char c : verifier) {
    if (!is_unreserved(c)) return false;
  }
  return true;
}

bool is_valid_s256_challenge(std::string_view challenge) {
  // 43 is the unpadded base64url length of a 32-byte SHA-256 digest.
  if (challenge.size() != 43) return false;
  for (char c : challenge) {
    if (!is_base64url(c)) return false;
  }
  return true;
}

bool verifier_matches_challenge(std::string_view verifier, std::string_view challenge) {
  // A malformed verifier is refused even if its hash would match the challenge.
  if (!is_valid_code_verifier(verifier)) return false;
  return constant_time_equal(base64url(sha256(verifier)), challenge);
}

}  // namespace tarnvelle::server
