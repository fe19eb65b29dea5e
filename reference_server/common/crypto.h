#pragma once
// Random values, hashes and the PKCE check used by sign-in. Secrets leave this module only
// as hashes or as values handed once to their owner.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvelle::server {

// Bytes from the operating system's cryptographic random source (aborts if it fails:
// running without one would make every code guessable).
std::string random_bytes(std::size_t count);
// A uniformly drawn integer in [0, bound).
std::uint32_t random_below(std::uint32_t bound);
// 32 random bytes written in Base64url without padding (43 characters).
std::string random_token();
// A version-4 UUID in its usual lower-case text form.
std::string random_uuid();

std::string base64url(std::string_view bytes);
// Base64url without padding back to bytes; nullopt for any other character or a bad length.
std::optional<std::string> base64url_decode(std::string_view text);
std::string hex(std::string_view bytes);
std::string sha256(std::string_view data);  // raw 32 bytes
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(std::string_view key, std::string_view data);
bool constant_time_equal(std::string_view a, std::string_view b);

// RFC 7636: 43 to 128 characters of A-Z a-z 0-9 - . _ ~
bool is_valid_code_verifier(std::string_view verifier);
// An S256 challenge: exactly 43 Base64url characters.
bool is_valid_s256_challenge(std::string_view challenge);
// Base64url(SHA-256(verifier)) equals the challenge (compared in constant time).
bool verifier_matches_challenge(std::string_view verifier, std::string_view challenge);

}  // namespace tarnvelle::server
