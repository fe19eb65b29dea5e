// Both sign-in paths end to end over HTTP with PKCE, and each way a sign-in is refused.
#include <gtest/gtest.h>

#include "server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// Long enough to pass as a verifier but different from kVerifier, so it never matches kChallenge.
const std::string kOtherVerifier(64, 'v');

// Defaults pair kChallenge here with kVerifier below, so a test that passes neither uses a
// matching pair.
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

// The value of one query member of a Location address.
std::string query_member(const std::string& location, const std::string& name) {
  const auto at = location.find(name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 1;
  // When no '&' follows, find returns npos and substr stops at the end of the string.
  return location.substr(start, location.find('&', start) - start);
}

// Relies on the page writing the name attribute directly before the value attribute; gives an
// empty string when the page has no such field.
std::string hidden_state(const std::string& page) {
  const std::string marker = R"(name="state" value=")";
  const auto at = page.find(marker);
  if (at == std::string::npos) return {};
  const auto start = at + marker.size();
  return page.substr(start, page.find('"', start) - start);
}

// The default redirect is the callback address, percent-encoded, with method S256.
std::string google_start_path(const std::string& redirect = "tarnvelle%3A%2F%2Foauth%2Fcallback",
                              const std::string& method = "S256") {
  return "/v1/auth/google/start?redirect_uri=" + redirect + "&code_challenge=" + kChallenge +
         "&code_challenge_method=" + method;
}

TEST(EmailSignIn, CodeGivesASessionThatWorksUntilLogout) {
  TestServer server;
  auto http = server.client();
  // Leading and trailing spaces and capitals here, while later lookups use the trimmed lower-case
  // address, so the test also covers normalisation.
  auto started = http.Post("/v1/auth/email/start", start_body("  Ada@Example.COM "), "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  simdjson::dom::parser parser;
  auto reply = parse(parser, started->body);
  EXPECT_TRUE(reply["sent"].get_bool().value());
  // 600 seconds is kEmailCodeSeconds.
  EXPECT_EQ(reply["expires_in"].get_int64().value(), 600);

  const std::string code = server.mailer().last_code("ada@example.com");
  ASSERT_EQ(code.size(), 4u);
  auto verified = http.Post("/v1/auth/email/code", code_body("ada@example.com", code), "application/json");
  ASSERT_EQ(verified->status, 200) << verified->body;
  auto session = parse(parser, verified->body);
  const std::string token(session["access_token"].get_string().value());
  EXPECT_EQ(token.size(), 43u);
  EXPECT_EQ(session["email"].get_string().value(), "ada@example.com");
  // With no name given, the session's name is the part of the address before '@'.
  EXPECT_EQ(session["name"].get_string().value(), "ada");
  EXPECT_EQ(session["picture"].get_string().value(), "");

  EXPECT_EQ(http.Get("/v1/portfolio", bearer(token))->status, 200);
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

  // The link's code goes through the native exchange with the same verifier whose challenge
  // started the sign-in.
  auto exchanged = http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json");
  ASSERT_EQ(exchanged->status, 200) << exchanged->body;
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, exchanged->body)["email"].get_string().value(), "bo@example.com");

  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json")->status, 400);
  // Using the link also retires the four-digit code of the same message.
  const std::string code = server.mailer().last_code("bo@example.com");
  EXPECT_EQ(http.Post("/v1/auth/email/code", code_body("bo@example.com", code), "application/json")->status, 400);
}

TEST(EmailSignIn, Refusals) {
  TestServer server;
  auto http = server.client();
  const std::string email = "cy@example.com";
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body(email), "application/json")->status, 200);
  const std::string code = server.mailer().last_code(email);
  // Guarantees a code that differs from the real one.
  const std::string wrong = code == "0000" ? "0001" : "0000";

  // A right code with another verifier is refused and counts as a wrong try.
  auto foreign = http.Post("/v1/auth/email/code", code_body(email, code, kOtherVerifier), "application/json");
  EXPECT_EQ(foreign->status, 400);
  EXPECT_EQ(error_of(foreign), "The code verifier does not match this sign-in.");
  // The foreign verifier above already counted as one wrong try, so these four bring the count to
  // kWrongTriesPerCode.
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
  // Exactly 600 seconds later the code is already refused, so a code is valid only while less than
  // ten minutes old; the link from the same message fails too.
  server.clock().advance(600);
  auto late = http.Post("/v1/auth/email/code", code_body("di@example.com", code), "application/json");
  EXPECT_EQ(late->status, 400);
  EXPECT_EQ(error_of(late), "The code has expired. Request a new code.");
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(link), "application/json")->status, 400);
}

TEST(EmailSignIn, ANewCodeReplacesTheOldOne) {
  TestServer server;
  auto http = server.client();
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("ed@example.com"), "application/json")->status, 200);
  const std::string first_link = server.mailer().last_link_code("ed@example.com");
  ASSERT_EQ(http.Post("/v1/auth/email/start", start_body("ed@example.com"), "application/json")->status, 200);
  // The second start retired the first message's link, while the newest code works.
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
  // Bad addresses, a 42-character challenge, an explicit "plain" method and malformed bodies are
  // each refused with 400 before any mail goes out.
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

  // Five starts fill kCodesPerHour; the sixth is refused even with different capitals, because it
  // counts against the same normalised address.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("fy@example.com"), "application/json")->status, 200);
  }
  EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("FY@example.com"), "application/json")->status, 429);
  // Once more than an hour has passed, the address may start again.
  server.clock().advance(3601);
  EXPECT_EQ(http.Post("/v1/auth/email/start", start_body("fy@example.com"), "application/json")->status, 200);
}

TEST(BrowserSignIn, PageFormRedirectsWithACodeThatExchangesOnce) {
  TestServer server;
  auto http = server.client();
  auto page = http.Get(google_start_path());
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  const std::string state = hidden_state(page->body);
  // The one-time state carried in the page's hidden field.
  ASSERT_EQ(state.size(), 43u);

  httplib::Params form{{"state", state}, {"name", "Grace Hopper"}, {"email", "Grace@Example.com"},
                       {"action", "continue"}};
  auto done = http.Post("/v1/auth/google/complete", form);
  ASSERT_EQ(done->status, 302) << done->body;
  const std::string location = done->get_header_value("Location");
  // rfind at position 0 tests that the address begins with the callback and its code member.
  ASSERT_EQ(location.rfind("tarnvelle://oauth/callback?code=", 0), 0u) << location;
  const std::string code = query_member(location, "code");

  // The state is single use.
  EXPECT_EQ(http.Post("/v1/auth/google/complete", form)->status, 400);

  // The wrong verifier is refused.
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(code, kOtherVerifier), "application/json")->status, 400);
  // A refused try uses the code up as well.
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(code), "application/json")->status, 400);

  auto second_page = http.Get(google_start_path());
  // A new page gives a new state; the same form is posted again with only the state replaced.
  form.find("state")->second = hidden_state(second_page->body);
  const std::string second_code =
      query_member(http.Post("/v1/auth/google/complete", form)->get_header_value("Location"), "code");
  auto exchanged = http.Post("/v1/auth/native/exchange", exchange_body(second_code), "application/json");
  ASSERT_EQ(exchanged->status, 200) << exchanged->body;
  simdjson::dom::parser parser;
  auto session = parse(parser, exchanged->body);
  EXPECT_EQ(session["name"].get_string().value(), "Grace Hopper");
  // The name keeps the form's capitals while the e-mail is stored lower-cased.
  EXPECT_EQ(session["email"].get_string().value(), "grace@example.com");
}

TEST(BrowserSignIn, CancelRedirectsWithAnError) {
  TestServer server;
  auto http = server.client();
  const std::string state = hidden_state(http.Get(google_start_path())->body);
  auto cancelled = http.Post("/v1/auth/google/complete", httplib::Params{{"state", state}, {"action", "cancel"}});
  ASSERT_EQ(cancelled->status, 302);
  const std::string location = cancelled->get_header_value("Location");
  EXPECT_EQ(query_member(location, "error"), "access_denied");
  // The description stays form-encoded, with '+' for each space.
  EXPECT_EQ(query_member(location, "error_description"), "The+sign-in+was+cancelled.");
  EXPECT_TRUE(query_member(location, "code").empty());
}

TEST(BrowserSignIn, StartRefusesOtherRedirectsAndMethods) {
  TestServer server;
  auto http = server.client();
  // Another host, an extra path segment, the plain method and a too-short challenge.
  const std::string paths[] = {
      google_start_path("https%3A%2F%2Fevil.example%2F"),
      google_start_path("tarnvelle%3A%2F%2Foauth%2Fcallback%2Fextra"),
      google_start_path("tarnvelle%3A%2F%2Foauth%2Fcallback", "plain"),
      "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge=short&code_challenge_method=S256",
  };
  for (const auto& path : paths) {
    auto result = http.Get(path);
    EXPECT_EQ(result->status, 400) << path;
    // A refusal answers with an error and never redirects.
    EXPECT_TRUE(result->get_header_value("Location").empty());
  }
}

TEST(BrowserSignIn, InvalidFormShowsThePageAgainWithEscapedValues) {
  TestServer server;
  auto http = server.client();
  const std::string state = hidden_state(http.Get(google_start_path())->body);
  auto again = http.Post("/v1/auth/google/complete",
                         httplib::Params{{"state", state}, {"name", "<script>alert(1)</script>"},
                                         {"email", "\"><img src=x>"}, {"action", "continue"}});
  ASSERT_EQ(again->status, 200);
  // Neither markup fragment appears raw in the page; the first comes back escaped.
  EXPECT_EQ(again->body.find("<script>"), std::string::npos);
  EXPECT_EQ(again->body.find("<img"), std::string::npos);
  EXPECT_NE(again->body.find("&lt;script&gt;"), std::string::npos);
  // The redisplayed page keeps the original state rather than issuing a new one.
  EXPECT_EQ(hidden_state(again->body), state);
  // The state is still good for a corrected form.
  auto done = http.Post("/v1/auth/google/complete",
                        httplib::Params{{"state", state}, {"name", "Ann"}, {"email", "ann@example.com"},
                                        {"action", "continue"}});
  EXPECT_EQ(done->status, 302);
}

TEST(BrowserSignIn, StateExpires) {
  TestServer server;
  auto http = server.client();
  const std::string state = hidden_state(http.Get(google_start_path())->body);
  // At exactly kBrowserStateSeconds the state is already refused.
  server.clock().advance(15 * 60);
  auto late = http.Post("/v1/auth/google/complete",
                        httplib::Params{{"state", state}, {"name", "Ann"}, {"email", "ann@example.com"},
                                        {"action", "continue"}});
  EXPECT_EQ(late->status, 400);
}

TEST(BrowserSignIn, ExchangedCodeExpires) {
  TestServer server;
  auto http = server.client();
  const std::string state = hidden_state(http.Get(google_start_path())->body);
  const std::string code = query_member(
      http.Post("/v1/auth/google/complete", httplib::Params{{"state", state}, {"name", "Ann"},
                                                            {"email", "ann@example.com"},
                                                            {"action", "continue"}})
          ->get_header_value("Location"),
      "code");
  // At exactly kSignInCodeSeconds after the redirect the code is refused.
  server.clock().advance(5 * 60);
  auto late = http.Post("/v1/auth/native/exchange", exchange_body(code), "application/json");
  EXPECT_EQ(late->status, 400);
  EXPECT_EQ(error_of(late), "The sign-in code is not valid or has expired.");
}

TEST(Bearer, TokensExpireAfterNinetyDays) {
  TestServer server;
  const std::string token = server.sign_in("old@example.com");
  auto http = server.client();
  // One second short of 90 days the token still works; one second later it does not.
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
  // Reference data and market lookups need a signed-in user as well as the user's own data.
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
  // Logging out with an unknown token is refused too, not silently accepted.
  EXPECT_EQ(http.Post("/v1/auth/logout", bearer("made-up-token"), "", "application/json")->status, 401);
}

}  // namespace
}  // namespace tarnvelle::server::testing
