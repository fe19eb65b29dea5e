// Pure helpers of the service: PKCE checks, encodings, calendar days and trade times.
#include <gtest/gtest.h>

#include "reference_server/common/crypto.h"
#include "reference_server/common/days.h"

namespace tarnvelle::server {
namespace {

// Both the verifier with one character appended and the challenge passed as its own verifier must
// fail, so only the exact verifier of this challenge passes.
TEST(Pkce, AcceptsOnlyTheVerifierOfItsOwnChallenge) {
  // RFC 7636 appendix B.
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  EXPECT_TRUE(verifier_matches_challenge(verifier, challenge));
  EXPECT_FALSE(verifier_matches_challenge(verifier + "A", challenge));
  EXPECT_FALSE(verifier_matches_challenge(challenge, challenge));
}

TEST(Pkce, VerifierShapeFollowsTheAlphabetAndLengths) {
  struct Case {
    std::string verifier;
    bool valid;
  };
  // The cases sit on each side of the 43 and 128 length bounds. The characters - . _ ~ are
  // accepted, while the base64 '+' and '/', the padding '=' and a space are each refused.
  const Case cases[] = {
      {std::string(42, 'a'), false},
      {std::string(43, 'a'), true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {std::string(40, 'a') + "-._~", true},
      {std::string(42, 'a') + "+", false},
      {std::string(42, 'a') + "/", false},
      {std::string(42, 'a') + "=", false},
      {std::string(42, 'a') + " ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_code_verifier(c.verifier), c.valid) << c.verifier;
  // An S256 challenge is exactly 43 characters, the unpadded base64url length of a 32-byte SHA-256
  // digest. '.' is refused here even though verifiers may contain it.
  EXPECT_TRUE(is_valid_s256_challenge(std::string(43, 'x')));
  EXPECT_FALSE(is_valid_s256_challenge(std::string(44, 'x')));
  EXPECT_FALSE(is_valid_s256_challenge(std::string(42, 'x') + "."));
}

TEST(Random, TokensAndUuidsHaveTheirShapes) {
  const std::string token = random_token();
  // 43 characters is the unpadded base64url length of 32 bytes. Two successive calls should
  // differ.
  EXPECT_EQ(token.size(), 43u);
  EXPECT_NE(token, random_token());
  const std::string uuid = random_uuid();
  ASSERT_EQ(uuid.size(), 36u);
  // In the 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant digit,
  // which must be one of 8, 9, a or b for a random UUID.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(random_below(10000), 10000u);
}

TEST(Encoding, Base64urlHasNoPadding) {
  EXPECT_EQ(base64url(""), "");
  EXPECT_EQ(base64url("f"), "Zg");
  EXPECT_EQ(base64url("fo"), "Zm8");
  EXPECT_EQ(base64url("foo"), "Zm9v");
  // 0xfb 0xff splits into the 6-bit groups 62, 63 and 60 (with two zero bits appended), which
  // encode as '-', '_' and '8'. These are the two characters where base64url differs from base64.
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
}

TEST(Days, RoundTripAndWeekdays) {
  EXPECT_EQ(day_text(0), "1970-01-01");
  // 2024-02-29 exists and is followed by March 1. 2023 has no leap day, month 13 is refused, and a
  // month without its leading zero is refused too.
  EXPECT_EQ(*parse_day("2024-02-29"), days_from_civil(2024, 2, 29));
  EXPECT_EQ(day_text(*parse_day("2024-02-29") + 1), "2024-03-01");
  EXPECT_FALSE(parse_day("2023-02-29"));
  EXPECT_FALSE(parse_day("2024-13-01"));
  EXPECT_FALSE(parse_day("2024-1-01"));
  EXPECT_TRUE(is_weekday(*parse_day("2024-01-05")));   // Friday
  EXPECT_FALSE(is_weekday(*parse_day("2024-01-06")));  // Saturday
  EXPECT_FALSE(is_weekday(*parse_day("2024-01-07")));  // Sunday
  // A negative input falls on the day before the epoch, so division rounds down rather than toward
  // zero.
  EXPECT_EQ(day_of(-1), "1969-12-31");
}

TEST(Days, TradeTimesNeedAnOffset) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A trade time needs an offset written as ±hh:mm or Z, and fractional seconds are allowed. A
  // space separator, hour 24, February 30, an offset without its colon, trailing text and a bare
  // date are each refused.
  const Case cases[] = {
      {"2024-05-31T14:30:00+08:00", true},
      {"2024-05-31T14:30:00-05:30", true},
      {"2024-05-31T14:30:00.123Z", true},
      {"2024-05-31T14:30:00", false},
      {"2024-05-31 14:30:00+08:00", false},
      {"2024-05-31T24:00:00+08:00", false},
      {"2024-02-30T10:00:00+00:00", false},
      {"2024-05-31T14:30:00+0800", false},
      {"2024-05-31T14:30:00+08:00x", false},
      {"2024-05-31", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_trade_time(c.text), c.valid) << c.text;
  // 00:00 at +01:00 on January 2 is 23:00 UTC on January 1, so the instant is that day's count
  // times 86400 plus 23 × 3600 seconds.
  EXPECT_EQ(*parse_instant("2024-01-02T00:00:00+01:00"), *parse_day("2024-01-01") * 86400 + 23 * 3600);
  // A string of bare digits is also read as Unix epoch seconds.
  EXPECT_EQ(*parse_instant("1700000000"), 1700000000);
}

}  // namespace
}  // namespace tarnvelle::server
