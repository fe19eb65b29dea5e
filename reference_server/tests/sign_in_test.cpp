// The e-mail code sign-in end to end over HTTP with PKCE, each way it is refused, the limits
// on sign-in messages, and bearer tokens.
#include <gtest/gtest.h>

#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// 64 characters, a valid PKCE verifier length, but not the one kChallenge was made from.
const std::string kOtherVerifier(64, 'v');

// The values are spliced into the JSON unescaped, so they must not contain quotes or backslashes.
std::string start_body(const std::string& email, const std::string& challenge = kChallenge) {
  return R"({"email":")" + email + R"(","code_challenge":")" + challenge + R"("})";
}
std::string code_body(const std::string& email, const std::string& code,
                      const std::string& verifier = kVerifier) {
  return R"({"email":")" + email + R"(","code":")" + code + R"(","code_verifier":")" + verifier + R"("})";
}
std::string exchange_body(const std::string& code, const std::string& verifier = kVerifier) {
  return R"({"code":")" + code + R"(","code_verifier":")" + verifier + R"("})";
}

TEST(EmailSignIn, CodeGivesASessionThatWorksUntilLogout) {
  TestServer server;
  auto http = server.client();
  // The address has spaces around it and mixed case. The message is filed under the trimmed
  // lower-case form, as the lookup that follows shows.
  auto started = http.Post("/v1/auth/email/start", start_body("  Ada@Example.COM "), "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  simdjson::dom::parser parser;
  auto reply = parse(parser, started->body);
  EXPECT_TRUE(reply["sent"].get_bool().value());
  // 600 seconds, the same ten minutes after which CodeExpiresAfterTenMinutes finds the code
  // refused.
  EXPECT_EQ(reply["expires_in"].get_int64().value(), 600);

  const std::string code = server.mailer().last_code("ada@example.com");
  ASSERT_EQ(code.size(), 4u);
  auto verified = http.Post("/v1/auth/email/code", code_body("ada@example.com", code), "application/json");
  ASSERT_EQ(verified->status, 200) << verified->body;
  auto session = parse(parser, verified->body);
  const std::string token(session["access_token"].get_string().value());
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(session["email"].get_string().value(), "ada@example.com");
  // For an e-mail sign-in the name is the part of the address before '@', and the picture is
  // empty.
  EXPECT_EQ(session["name"].get_string().value(), "ada");
  EXPECT_EQ(session["picture"].get_string().value(), "");

  EXPECT_EQ(http.Get("/v1/portfolio", bearer(token))->status, 200);
  // The bearer header goes in the headers argument of Post, and the body is empty.
  auto logout = http.Post("/v1/auth/logout", bearer(token), "", "application/json");
  EXPECT_EQ(logout->status, 204);
  auto after = http.Get("/v1/portfolio", bearer(token));
  EXPECT_EQ(after->status, 401);
  EXPECT_EQ(error_of(after), "Your session has ended. Sign in again.");

  // The code was used once; it does not sign in twice.
  auto again = http.Post("/v1/auth/email/code", code_body("ada@example.com", code), "application/json");
  EXPECT_EQ(again->status, 400);
}

TEST(EmailSignIn, VerificationLinkExchangesWithTheSameVerifierOnce) {
  TestServer server;
  auto http = server.client();
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("bo@example.com"), "application/json")->status, 200);
  const std::string link = server.mailer().last_link_code("bo@example.com");
  ASSERT_FALSE(link.empty());

  // The link code is exchanged with kVerifier, the pair of the challenge sent at start, so no
  // e-mail address is needed here.
  auto exchanged = http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json");
  ASSERT_EQ(exchanged->status, 200) << exchanged->body;
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, exchanged->body)["email"].get_string().value(), "bo@example.com");

  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json")->status, 400);
  // Using the link also retires the four-digit code of the same message.
  const std::string code = server.mailer().last_code("bo@example.com");
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body("bo@example.com", code), "application/json")->status, 400);
}

// A foreign verifier counts as one wrong try, and four wrong codes follow it. That makes five, so
// the right code then gets 429.
TEST(EmailSignIn, Refusals) {
  TestServer server;
  auto http = server.client();
  const std::string email = "cy@example.com";
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(email), "application/json")->status, 200);
  const std::string code = server.mailer().last_code(email);
  const std::string wrong = code == "0000" ? "0001" : "0000";

  // A right code with another verifier is refused and counts as a wrong try.
  auto foreign = http.Post("/v1/auth/email/code", code_body(email, code, kOtherVerifier), "application/json");
  EXPECT_EQ(foreign->status, 400);
  EXPECT_EQ(error_of(foreign), "The code verifier does not match this sign-in.");
  // With one try already spent, these four bring the count to five.
  for (int i = 0; i < 4; ++i) {
    auto result = http.Post("/v1/auth/email/code", code_body(email, wrong), "application/json");
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(error_of(result), "The code is not correct.");
  }
  // After five wrong tries even the right code is refused.
  auto sixth = http.Post("/v1/auth/email/code", code_body(email, code), "application/json");
  EXPECT_EQ(sixth->status, 429);
  EXPECT_EQ(error_of(sixth), "Too many wrong codes. Request a new code.");
}

TEST(EmailSignIn, CodeExpiresAfterTenMinutes) {
  TestServer server;
  auto http = server.client();
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("di@example.com"), "application/json")->status, 200);
  const std::string code = server.mailer().last_code("di@example.com");
  const std::string link = server.mailer().last_link_code("di@example.com");
  // Exactly 600 seconds is already too late, so a code lasts while less than ten minutes have
  // passed. The link from the same message expires with it.
  server.clock().advance(600);
  auto late = http.Post("/v1/auth/email/code", code_body("di@example.com", code), "application/json");
  EXPECT_EQ(late->status, 400);
  EXPECT_EQ(error_of(late), "The code has expired. Request a new code.");
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json")->status, 400);
}

// A second start makes the first link useless, and the code of the newest message works.
TEST(EmailSignIn, ANewCodeReplacesTheOldOne) {
  TestServer server;
  auto http = server.client();
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("ed@example.com"), "application/json")->status, 200);
  const std::string first_link = server.mailer().last_link_code("ed@example.com");
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("ed@example.com"), "application/json")->status, 200);
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(first_link), "application/json")->status, 400);
  const std::string code = server.mailer().last_code("ed@example.com");
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body("ed@example.com", code), "application/json")->status, 200);
}

TEST(EmailSignIn, StartChecksAddressChallengeAndHourlyCap) {
  TestServer server;
  auto http = server.client();
  struct Case {
    std::string body;
    std::string error;
  };
  // The fourth case uses a 42-character challenge, one short of an S256 challenge in base64url,
  // and the fifth asks for the plain method. No case sends any mail.
  const Case cases[] = {
      {start_body(""), "Enter a valid email address."},
      {start_body("no-at-sign"), "Enter a valid email address."},
      {start_body("a@b@c"), "Enter a valid email address."},
      {start_body("x@example.com", std::string(42, 'a')), "The sign-in request needs a PKCE code challenge made with S256."},
      {R"({"email":"x@example.com","code_challenge":")" + std::string(kChallenge) +
           R"(","code_challenge_method":"plain"})",
       "The sign-in request needs a PKCE code challenge made with S256."},
      {"not json", "The request body is not valid JSON."},
      {"[1]", "The request body must be a JSON object."},
  };
  for (const auto& c : cases) {
    auto result = http.Post("/v1/auth/email/start", c.body, "application/json");
    EXPECT_EQ(result->status, 400) << c.body;
    EXPECT_EQ(error_of(result), c.error) << c.body;
  }
  EXPECT_TRUE(server.mailer().messages().empty());

  // Five messages an hour for one address. The sixth is refused even with the address in upper
  // case, because it counts as the same address. After 3601 seconds it is accepted again.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("fy@example.com"), "application/json")->status, 200);
  }
  EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("FY@example.com"), "application/json")->status, 429);
  server.clock().advance(3601);
  EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("fy@example.com"), "application/json")->status, 200);
}

TEST(EmailSignIn, RepeatedMembersInSignInBodiesAreRefused) {
  TestServer server;
  auto http = server.client();
  const std::string challenge = R"("code_challenge":")" + std::string(kChallenge) + R"(")";
  struct Case {
    const char* path;
    std::string body;
    std::string error;
  };
  // Each duplicated member is refused with a message naming it, rather than one of the two values
  // being picked. Nothing is sent for any of them.
  const Case cases[] = {
      {"/v1/auth/email/start", R"({"email":"me@example.com","email":"victim@example.com",)" + challenge + "}",
       "duplicate field `email`"},
      {"/v1/auth/email/start", R"({"email":"victim@example.com",)" + challenge + "," + challenge + "}",
       "duplicate field `code_challenge`"},
      {"/v1/auth/email/code",
       R"({"email":"me@example.com","code":"1234","code":"5678","code_verifier":")" + std::string(kVerifier) + R"("})",
       "duplicate field `code`"},
      {"/v1/auth/native/exchange", R"({"code":"a","code_verifier":"b","code_verifier":"c"})",
       "duplicate field `code_verifier`"},
  };
  for (const auto& c : cases) {
    auto result = http.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << c.body;
    EXPECT_EQ(error_of(result), c.error) << c.body;
  }
  EXPECT_TRUE(server.mailer().messages().empty());
}

TEST(EmailSignIn, MessagesAreLimitedPerClientAndOverallWithRetryAfter) {
  TestServer server;
  Limits limits;
  limits.mails_per_client = 3;
  limits.mails_overall = 5;
  server.api().set_limits(limits);
  auto http = server.client();
  auto start = [&](const std::string& email) {
    return http.Post("/v1/auth/email/start", start_body(email), "application/json");
  };
  // Distinct addresses from one client: the client's limit holds them back.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(start("p" + std::to_string(i) + "@example.com")->status, 200);
  // Three messages at time 0, then the clock moves to 600. The first of them leaves the hour at
  // 3600, which is 3000 seconds from now.
  server.clock().advance(600);
  auto refused = start("p9@example.com");
  ASSERT_EQ(refused->status, 429);
  EXPECT_EQ(error_of(refused), "Too many sign-in messages were requested from this computer. Try again later.");
  // The first counted message leaves the hour in 3,000 seconds.
  EXPECT_EQ(refused->get_header_value("Retry-After"), "3000");
  EXPECT_EQ(server.mailer().messages().size(), 3u);

  // Other clients (called directly with their addresses) share the overall limit.
  EXPECT_EQ(server.api().start_email(start_body("q1@example.com"), "192.0.2.1").status, 200);
  EXPECT_EQ(server.api().start_email(start_body("q2@example.com"), "192.0.2.2").status, 200);
  // The overall count is the three from loopback plus q1 and q2, five in all. The refused p9 did
  // not count, so q3 is the one over the limit.
  Reply overall = server.api().start_email(start_body("q3@example.com"), "192.0.2.3");
  EXPECT_EQ(overall.status, 429);
  EXPECT_NE(overall.body.find("The service is sending too many sign-in messages."), std::string::npos);

  // The clock now stands at 3600, so the three loopback messages have left the hour and p9 is
  // sent.
  server.clock().advance(3000);
  EXPECT_EQ(start("p9@example.com")->status, 200);
}

// A code other than `code`.
std::string wrong(const std::string& code) {
  // The next value, wrapping at 10000 and padded to four digits. "9999" gives "0000", and "0041"
  // gives "0042".
  const int other = (std::stoi(code) + 1) % 10000;
  std::string digits = std::to_string(other);
  return std::string(4 - digits.size(), '0') + digits;
}

TEST(EmailSignIn, WrongCodesAreBoundedPerAddressOverADayAndTheLinkStillWorks) {
  TestServer server;
  const std::string victim = "vi@example.com";
  // An outsider asks for codes for the victim's address with a PKCE pair of its own (the
  // code goes to the victim; the outsider guesses) from several addresses.
  int wrong_answers = 0;
  for (const char* outsider : {"192.0.2.7", "192.0.2.8", "192.0.2.9"}) {
    // Each start replaces the code, and each new code gets only four guesses. The per-code limit
    // of 5 is therefore never reached, and only the address's daily count matters.
    ASSERT_EQ(server.api().start_email(start_body(victim), outsider).status, 200);
    const std::string code = server.mailer().last_code(victim);
    for (int guess = 0; guess < 4; ++guess) {
      Reply reply = server.api().verify_email(code_body(victim, wrong(code)));
      if (reply.status == 400) ++wrong_answers;
    }
    // All twelve guesses fall within one day. The last two come after ten were judged and get 429.
    server.clock().advance(60);
  }
  // Ten wrong codes in the day were judged; the rest were refused unseen.
  EXPECT_EQ(wrong_answers, 10);
  ASSERT_EQ(server.api().start_email(start_body(victim), "192.0.2.10").status, 200);
  // Even the newest right code is refused, and the reply points to the link instead.
  Reply closed = server.api().verify_email(code_body(victim, server.mailer().last_code(victim)));
  EXPECT_EQ(closed.status, 429);
  EXPECT_NE(closed.body.find("Sign in with the link in the e-mail."), std::string::npos) << closed.body;

  // The owner asks for a message: the code path stays closed, the long link signs in.
  auto http = server.client();
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(victim), "application/json")->status, 200);
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body(victim, server.mailer().last_code(victim)), "application/json")
                ->status,
            429);
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(server.mailer().last_link_code(victim)),
                      "application/json")
                ->status,
            200);

  // A day later codes are judged again.
  server.clock().advance(86400);
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(victim), "application/json")->status, 200);
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body(victim, server.mailer().last_code(victim)), "application/json")
                ->status,
            200);
}

TEST(EmailSignIn, StartsFromElsewhereCannotUseUpAnAddressesMessages) {
  TestServer server;
  const std::string owner = "ow@example.com";
  auto http = server.client();
  // The owner asks from the loopback client.
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(owner), "application/json")->status, 200);
  // An outsider uses up its own share for that address and is refused from then on...
  for (int i = 0; i < 5; ++i) EXPECT_EQ(server.api().start_email(start_body(owner), "192.0.2.66").status, 200);
  server.clock().advance(60);
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(owner), "application/json")->status, 200);
  const std::string latest = server.mailer().last_code(owner);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.api().start_email(start_body(owner), "192.0.2.66").status, 429);
  // ...which neither keeps the owner from asking nor spoils what was already sent.
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body(owner, latest), "application/json")->status, 200);
  EXPECT_EQ(http.Post("/v1/auth/email/start", start_body(owner), "application/json")->status, 200);

  // The addresses of one IPv6 network are one client.
  Limits limits;
  limits.mails_per_client = 3;
  server.api().set_limits(limits);
  struct Case {
    const char* client;
    int status;
  };
  const Case cases[] = {
      {"2001:db8:1:2::1", 200},
      {"2001:db8:1:2::ffff", 200},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 200},
      {"2001:db8:1:2::7", 429},
      {"2001:db8:1:3::1", 200},
      {"::ffff:192.0.2.80", 200},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string email = "v6-" + std::to_string(n++) + "@example.com";
    EXPECT_EQ(server.api().start_email(start_body(email), c.client).status, c.status) << c.client;
  }
}

TEST(Bearer, TokensExpireAfterNinetyDays) {
  TestServer server;
  const std::string token = server.sign_in("old@example.com");
  auto http = server.client();
  // Valid at 90 days less one second (7,775,999 s) and refused at exactly 90 days.
  server.clock().advance(90LL * 86400 - 1);
  EXPECT_EQ(http.Get("/v1/portfolio", bearer(token))->status, 200);
  server.clock().advance(1);
  EXPECT_EQ(http.Get("/v1/portfolio", bearer(token))->status, 401);
  // Signing in again (which also clears out expired rows) gives a working token.
  EXPECT_EQ(http.Get("/v1/portfolio", bearer(server.sign_in("old@example.com")))->status, 200);
}

TEST(Bearer, MissingOrUnknownTokensAreRefused) {
  TestServer server;
  auto http = server.client();
  // Every listed endpoint needs a bearer token. A missing token gets the sign-in message, and a
  // token that was never issued also gets 401.
  const char* paths[] = {"/v1/portfolio", "/v1/currencies", "/v1/languages", "/v1/brokerages",
                         "/v1/gics-classifications", "/v1/transactions",
                         "/v1/market/stock?symbol=AAPL&market=US",
                         "/v1/market/stock-classification?symbol=AAPL&market=US",
                         "/v1/analytics/performance-history?since_revision=0",
                         "/v1/analytics/performance?from=2024-01-01"};
  for (const char* path : paths) {
    auto missing = http.Get(path);
    EXPECT_EQ(missing->status, 401) << path;
    EXPECT_EQ(error_of(missing), "Sign in to continue.") << path;
    EXPECT_EQ(http.Get(path, bearer("made-up-token"))->status, 401) << path;
  }
  // Logout also needs a known token, so a made-up one cannot be logged out.
  EXPECT_EQ(http.Post("/v1/auth/logout", bearer("made-up-token"), "", "application/json")->status, 401);
}

}  // namespace
}  // namespace tarnvelle::server::testing
