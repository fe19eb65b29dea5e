// The address table: unknown addresses and methods, and the reading of queries and forms.
#include <gtest/gtest.h>

#include "reference_server/http/form.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// An unknown path gets 404 with its own message. A known path used with a method it does not take
// gets 405.
TEST(Routes, UnknownAddressesAndMethods) {
  TestServer server;
  auto http = server.client();
  auto missing = http.Get("/v1/nothing-here");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(error_of(missing), "There is nothing at this address.");
  // A known address with a method it does not take names the ones it does.
  auto wrong = http.Delete("/v1/portfolio");
  EXPECT_EQ(wrong->status, 405);
  // Compared as one exact string, so both the methods and their order, GET then PUT, are fixed.
  EXPECT_EQ(wrong->get_header_value("Allow"), "GET, PUT");
  // A method that /v1/health does not take is refused even when the body is empty.
  EXPECT_EQ(http.Patch("/v1/health", "", "application/json")->status, 405);
}

TEST(Routes, QueriesAndFormsThatAreNotUtf8AreRefused) {
  TestServer server;
  // The market quote endpoint needs a bearer token, so a signed-in user is made first.
  const std::string token = server.sign_in("utf@example.com");
  auto http = server.client();
  const std::string quote = "/v1/market/stock?market=US&symbol=";
  // Well-formed text, with encoded and raw multi-byte characters, reaches the endpoint.
  EXPECT_EQ(http.Get(quote + "AAPL", bearer(token))->status, 200);
  // A percent-encoded three-byte UTF-8 sequence is decoded before it reaches the endpoint, which
  // echoes the raw bytes back as the symbol.
  auto wide = http.Get(quote + "%E4%B8%AD", bearer(token));
  ASSERT_EQ(wide->status, 200);
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, wide->body)["symbol"].get_string().value(), "\xE4\xB8\xAD");
  // The cases are a lone byte never valid in UTF-8, an overlong encoding, an encoded surrogate, a
  // truncated sequence, a value above the Unicode range, a non-hex digit and an escape with one
  // digit. Each gets 400.
  for (const std::string bad : {"%FF", "%C0%AF", "%ED%A0%80", "%E4%B8", "%F4%90%80%80", "%G1", "%4"}) {
    auto refused = http.Get(quote + bad, bearer(token));
    EXPECT_EQ(refused->status, 400) << bad;
  }
  EXPECT_EQ(error_of(http.Get(quote + "%FF", bearer(token))),
            "The request contains text that is not valid UTF-8.");

  // The bad byte sits in an extra parameter beside well-formed ones, and the request is still
  // refused.
  auto page = http.Get(
      "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge=" +
      std::string(kChallenge) + "&code_challenge_method=S256&x=%FE");
  EXPECT_EQ(page->status, 400);
  // Form bodies are checked after percent-decoding, just as queries are, and are refused with the
  // same message.
  auto form = http.Post("/v1/auth/google/complete", "state=abc&email=a%FF%40example.com",
                        "application/x-www-form-urlencoded");
  EXPECT_EQ(form->status, 400);
  EXPECT_EQ(error_of(form), "The request contains text that is not valid UTF-8.");
}

TEST(Form, DecodesPlusPercentAndKeepsTheFirstOfRepeatedNames) {
  // Traced: "1+2" becomes "1 2", "%41%62" becomes "Ab", and the second a=3 is dropped. The empty
  // pair between the two ampersands adds nothing. "c" with no '=' and "d=" both map to "". That
  // leaves a, b, c and d, so the size is 4.
  auto form = parse_form("a=1+2&b=%41%62&a=3&&c&d=");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->at("a"), "1 2");
  EXPECT_EQ(form->at("b"), "Ab");
  EXPECT_EQ(form->at("c"), "");
  EXPECT_EQ(form->at("d"), "");
  EXPECT_EQ(form->size(), 4u);
}

TEST(Form, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
  // The cases are a lone continuation byte, a lead byte with nothing after it, overlong two- and
  // three-byte forms, a surrogate, a value above the maximum, the lead byte F5, and a three-byte
  // lead whose last continuation is the ASCII letter A.
  for (const char* bad : {"\x80", "\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xE4\xB8\x41"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarnvelle::server::testing
