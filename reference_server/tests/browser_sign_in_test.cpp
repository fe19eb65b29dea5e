// The browser sign-in the app opens: without a provider the page e-mails a link whose opening
// hands the app a code; with an OpenID Connect provider (a loopback fixture with its own keys)
// the service redeems the provider's code and checks the ID token. Either way the code the app
// receives is bound to the app's PKCE challenge and nobody is signed in by a typed address.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "reference_server/sign_in/oidc.h"
#include "reference_server/tests/oidc_provider.h"
#include "reference_server/tests/raw_client.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

const std::string kOtherVerifier(64, 'v');

std::string exchange_body(const std::string& code, const std::string& verifier = kVerifier) {
  return R"({"code":")" + code + R"(","code_verifier":")" + verifier + R"("})";
}

// The value of one query member of an address, still encoded.
std::string query_member(const std::string& address, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(address, match, std::regex("[?&]" + name + "=([^&]*)"))) return {};
  return match[1];
}

std::string hidden_state(const std::string& page) {
  std::smatch match;
  if (!std::regex_search(page, match, std::regex(R"re(name="state" value="([^"]*)")re"))) return {};
  return match[1];
}

std::string start_path(const std::string& challenge = kChallenge) {
  return "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge=" +
         challenge + "&code_challenge_method=S256";
}

// The service address in the newest link message to `to`.
std::string mailed_link(const TestServer& server, RecordingMailer& mailer, const std::string& to) {
  const std::regex pattern(std::regex_replace(server.base_url(), std::regex(R"([.])"), R"(\.)") +
                           R"((/v1/auth/google/confirm\?code=[A-Za-z0-9_-]+))");
  auto messages = mailer.messages();
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    std::smatch match;
    if (it->to == to && std::regex_search(it->body, match, pattern)) return match[1];
  }
  return {};
}

httplib::Params send_form(const std::string& state, const std::string& email) {
  // What a browser posts when Enter is pressed in the address field.
  return {{"state", state}, {"email", email}, {"action", "continue"}};
}

TEST(BrowserEmailLink, EnterSendsTheLinkAndOpeningItHandsTheAppACode) {
  TestServer server;
  auto http = server.client();
  auto page = http.Get(start_path());
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  // The page asks for the address only, and Enter in it cannot cancel: the form holding the
  // field has one submit button, the primary one; Cancel belongs to a form of its own.
  EXPECT_EQ(page->body.find(R"(name="name")"), std::string::npos);
  std::smatch send_form_markup;
  ASSERT_TRUE(std::regex_search(page->body, send_form_markup, std::regex(R"(<form[^>]*id="send"[^>]*>.*?</form>)")));
  EXPECT_NE(send_form_markup.str().find(R"(name="email")"), std::string::npos);
  EXPECT_EQ(send_form_markup.str().find("cancel"), std::string::npos);
  std::smatch buttons;
  ASSERT_TRUE(std::regex_search(page->body, buttons, std::regex(R"(<button[^>]*form="send"[^>]*>)")));
  EXPECT_NE(buttons.str().find(R"(value="continue")"), std::string::npos);
  EXPECT_NE(page->body.find(R"(<button type="submit" form="cancel")"), std::string::npos);

  const std::string state = hidden_state(page->body);
  auto sent = http.Post("/v1/auth/google/complete", send_form(state, " Grace@Example.com "));
  ASSERT_EQ(sent->status, 200) << sent->body;
  EXPECT_NE(sent->body.find("Check your e-mail"), std::string::npos);
  EXPECT_TRUE(sent->get_header_value("Location").empty());
  // The state is single use.
  EXPECT_EQ(http.Post("/v1/auth/google/complete", send_form(state, "grace@example.com"))->status, 400);

  const std::string link = mailed_link(server, server.mailer(), "grace@example.com");
  ASSERT_FALSE(link.empty());
  auto opened = http.Get(link);
  ASSERT_EQ(opened->status, 302);
  const std::string location = opened->get_header_value("Location");
  ASSERT_EQ(location.rfind("tarnvelle://oauth/callback?code=", 0), 0u) << location;
  // Opening the link again (a mail scanner, a second click) takes nothing away.
  EXPECT_EQ(http.Get(link)->get_header_value("Location"), location);

  const std::string code = query_member(location, "code");
  auto exchanged = http.Post("/v1/auth/native/exchange", exchange_body(code), "application/json");
  ASSERT_EQ(exchanged->status, 200) << exchanged->body;
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, exchanged->body)["email"].get_string().value(), "grace@example.com");
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(code), "application/json")->status, 400);
  EXPECT_EQ(http.Get(link)->status, 400);
}

TEST(BrowserEmailLink, ATypedAddressSignsNobodyIn) {
  // The attack that used to work: start with your own challenge, type someone else's address.
  TestServer server;
  auto http = server.client();
  const std::string victim = "victim@example.com";
  const std::string state = hidden_state(http.Get(start_path())->body);
  for (const char* action : {"continue", ""}) {
    httplib::Params form{{"state", state}, {"email", victim}, {"name", "Mallory"}};
    if (*action) form.emplace("action", action);
    auto posted = http.Post("/v1/auth/google/complete", form);
    EXPECT_TRUE(posted->get_header_value("Location").empty());
    EXPECT_EQ(posted->body.find("tarnvelle://"), std::string::npos);
  }
  // Only the address's owner gets the link, and its code still needs the starter's verifier.
  const std::string link = mailed_link(server, server.mailer(), victim);
  ASSERT_FALSE(link.empty());
  const std::string code = query_member(http.Get(link)->get_header_value("Location"), "code");
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(code, kOtherVerifier), "application/json")->status, 400);
}

TEST(BrowserEmailLink, RefusalsExpiryCancelAndLimits) {
  TestServer server;
  auto http = server.client();

  // A bad address shows the page again, escaped, with the state still good.
  std::string state = hidden_state(http.Get(start_path())->body);
  auto again = http.Post("/v1/auth/google/complete", send_form(state, "\"><img src=x>"));
  ASSERT_EQ(again->status, 400);
  EXPECT_EQ(again->body.find("<img"), std::string::npos);
  EXPECT_NE(again->body.find("Enter a valid email address."), std::string::npos);
  EXPECT_EQ(hidden_state(again->body), state);
  EXPECT_EQ(http.Post("/v1/auth/google/complete", send_form(state, "ann@example.com"))->status, 200);

  // The link lasts ten minutes.
  const std::string link = mailed_link(server, server.mailer(), "ann@example.com");
  server.clock().advance(600);
  EXPECT_EQ(http.Get(link)->status, 400);

  // The page's state lasts fifteen minutes.
  state = hidden_state(http.Get(start_path())->body);
  server.clock().advance(15 * 60);
  EXPECT_EQ(http.Post("/v1/auth/google/complete", send_form(state, "ann@example.com"))->status, 400);

  // Cancel hands the app an error and uses the state up.
  state = hidden_state(http.Get(start_path())->body);
  auto cancelled = http.Post("/v1/auth/google/complete", httplib::Params{{"state", state}, {"action", "cancel"}});
  ASSERT_EQ(cancelled->status, 302);
  const std::string location = cancelled->get_header_value("Location");
  EXPECT_EQ(query_member(location, "error"), "access_denied");
  EXPECT_EQ(query_member(location, "error_description"), "The+sign-in+was+cancelled.");
  EXPECT_TRUE(query_member(location, "code").empty());
  EXPECT_EQ(http.Post("/v1/auth/google/complete", send_form(state, "ann@example.com"))->status, 400);

  // Links count against the same hourly limit as codes.
  for (int i = 0; i < 4; ++i) {
    state = hidden_state(http.Get(start_path())->body);
    ASSERT_EQ(http.Post("/v1/auth/google/complete", send_form(state, "cap@example.com"))->status, 200);
  }
  ASSERT_EQ(http.Post("/v1/auth/email/start",
                      R"({"email":"cap@example.com","code_challenge":")" + std::string(kChallenge) + R"("})",
                      "application/json")->status, 200);
  state = hidden_state(http.Get(start_path())->body);
  auto capped = http.Post("/v1/auth/google/complete", send_form(state, "cap@example.com"));
  EXPECT_EQ(capped->status, 429);
  EXPECT_FALSE(capped->get_header_value("Retry-After").empty());
  EXPECT_EQ(hidden_state(capped->body), state);
}

TEST(BrowserSignIn, StartRefusesOtherRedirectsAndMethods) {
  TestServer server;
  auto http = server.client();
  const std::string paths[] = {
      "/v1/auth/google/start?redirect_uri=https%3A%2F%2Fevil.example%2F&code_challenge=" +
          std::string(kChallenge) + "&code_challenge_method=S256",
      "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback%2Fextra&code_challenge=" +
          std::string(kChallenge) + "&code_challenge_method=S256",
      "/v1/auth/google/start?redirect_uri=tarnvelle%3A%2F%2Foauth%2Fcallback&code_challenge=" +
          std::string(kChallenge) + "&code_challenge_method=plain",
      start_path("short"),
  };
  for (const auto& path : paths) {
    auto result = http.Get(path);
    EXPECT_EQ(result->status, 400) << path;
    EXPECT_TRUE(result->get_header_value("Location").empty());
  }
}

TEST(BrowserSignIn, StartsAreLimitedPerClientAddress) {
  TestServer server;
  Limits limits;
  limits.browser_starts_per_client = 5;
  server.api().set_limits(limits);
  const int port = port_of(server.base_url());
  auto start_from = [&](const std::string& source) {
    RawClient client(port, source);
    EXPECT_TRUE(client.connected()) << source;
    client.send("GET " + start_path() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return client.read_reply();
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first_status(start_from("127.0.0.2")), 200) << i;
  const std::string refused = start_from("127.0.0.2");
  EXPECT_EQ(first_status(refused), 429) << refused;
  EXPECT_NE(refused.find("Retry-After: "), std::string::npos);
  EXPECT_NE(refused.find("Too many sign-ins were started from this computer"), std::string::npos);
  // Other addresses are not held back by it.
  EXPECT_EQ(first_status(start_from("127.0.0.3")), 200);
  EXPECT_EQ(first_status(start_from("127.0.0.4")), 200);
  // An hour later the first address may start again.
  server.clock().advance(3601);
  EXPECT_EQ(first_status(start_from("127.0.0.2")), 200);
}

// A service whose browser sign-in goes through the fixture provider.
class BrowserOidc : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.api().set_oidc(std::make_unique<OidcClient>(
        OidcSettings{provider_.issuer(), OidcProvider::kClientId, OidcProvider::kClientSecret,
                     server_.base_url() + "/v1/auth/google/callback"}));
  }

  // Start at the service, let the provider sign in, and bring its answer back to the service.
  httplib::Result sign_in(const std::string& challenge = kChallenge) {
    auto http = server_.client();
    auto started = http.Get(start_path(challenge));
    EXPECT_EQ(started->status, 302) << started->body;
    const std::string authorize = started->get_header_value("Location");
    EXPECT_EQ(authorize.rfind(provider_.issuer() + "/authorize?", 0), 0u) << authorize;
    httplib::Client browser(provider_.issuer());
    auto approved = browser.Get(authorize.substr(provider_.issuer().size()));
    const std::string back = approved->get_header_value("Location");
    EXPECT_EQ(back.rfind(server_.base_url() + "/v1/auth/google/callback?", 0), 0u) << back;
    last_return_ = back.substr(server_.base_url().size());
    return http.Get(last_return_);
  }

  TestServer server_;
  OidcProvider provider_{server_.clock()};
  std::string last_return_;
};

TEST_F(BrowserOidc, ProviderSignInHandsTheAppACodeForTheVerifiedAddress) {
  auto done = sign_in();
  ASSERT_EQ(done->status, 302) << done->body;
  const std::string location = done->get_header_value("Location");
  ASSERT_EQ(location.rfind("tarnvelle://oauth/callback?code=", 0), 0u) << location;

  // The provider saw PKCE, a state and a nonce of its own, never the app's challenge.
  auto asked = provider_.last_authorization();
  EXPECT_EQ(asked["response_type"], "code");
  EXPECT_EQ(asked["client_id"], OidcProvider::kClientId);
  EXPECT_EQ(asked["code_challenge_method"], "S256");
  EXPECT_EQ(asked["code_challenge"].size(), 43u);
  EXPECT_NE(asked["code_challenge"], kChallenge);
  EXPECT_EQ(asked["state"].size(), 43u);
  EXPECT_FALSE(asked["nonce"].empty());
  EXPECT_NE(asked["scope"].find("email"), std::string::npos);

  auto http = server_.client();
  const std::string code = query_member(location, "code");
  EXPECT_EQ(http.Post("/v1/auth/native/exchange", exchange_body(code, kOtherVerifier), "application/json")->status, 400);
  done = sign_in();
  auto exchanged = http.Post("/v1/auth/native/exchange",
                             exchange_body(query_member(done->get_header_value("Location"), "code")),
                             "application/json");
  ASSERT_EQ(exchanged->status, 200) << exchanged->body;
  simdjson::dom::parser parser;
  auto session = parse(parser, exchanged->body);
  EXPECT_EQ(session["email"].get_string().value(), "river@example.com");
  EXPECT_EQ(session["name"].get_string().value(), "River Song");

  // The provider's answer counts once: replaying it finds the state used.
  auto replayed = http.Get(last_return_);
  EXPECT_EQ(replayed->status, 400);
  EXPECT_TRUE(replayed->get_header_value("Location").empty());
  // With a provider the address form signs nobody in.
  auto form = http.Post("/v1/auth/google/complete",
                        httplib::Params{{"state", "x"}, {"email", "victim@example.com"}, {"action", "continue"}});
  EXPECT_EQ(form->status, 400);
  EXPECT_TRUE(server_.mailer().messages().empty());
}

TEST_F(BrowserOidc, TokensThatFailACheckAreRefused) {
  struct Case {
    const char* what;
    std::function<void(TokenShape&)> shape;
  };
  const Case cases[] = {
      {"another issuer", [](TokenShape& s) { s.iss = "https://evil.example"; }},
      {"another audience", [](TokenShape& s) { s.aud = "\"someone-else\""; }},
      {"several audiences, issued to another", [](TokenShape& s) {
         s.aud = std::string("[\"someone-else\",\"") + OidcProvider::kClientId + "\"]"; }},
      {"expired", [](TokenShape& s) { s.expires_in = -120; }},
      {"another sign-in's nonce", [](TokenShape& s) { s.nonce = "replayed-nonce"; }},
      {"unverified address", [](TokenShape& s) { s.email_verified = "false"; }},
      {"no verified flag", [](TokenShape& s) { s.email_verified = "null"; }},
      {"no address", [](TokenShape& s) { s.email = "null"; }},
      {"unpublished key", [](TokenShape& s) { s.sign_with_stranger_key = true; }},
      {"altered signature", [](TokenShape& s) { s.break_signature = true; }},
      {"alg none", [](TokenShape& s) { s.alg = "none"; }},
      {"alg HS256", [](TokenShape& s) { s.alg = "HS256"; }},
      {"unknown key id", [](TokenShape& s) { s.kid = "other-key"; }},
  };
  for (const auto& c : cases) {
    provider_.shape() = TokenShape{};
    c.shape(provider_.shape());
    auto refused = sign_in();
    EXPECT_EQ(refused->status, 400) << c.what << ": " << refused->body;
    EXPECT_TRUE(refused->get_header_value("Location").empty()) << c.what;
    EXPECT_NE(refused->body.find("Sign-in failed"), std::string::npos) << c.what;
  }
  // Sound tokens still pass afterwards, including a verified flag written as text.
  provider_.shape() = TokenShape{};
  provider_.shape().email_verified = "\"true\"";
  EXPECT_EQ(sign_in()->status, 302);
}

TEST_F(BrowserOidc, DenialAndAnUnreachableProvider) {
  provider_.deny_next();
  auto denied = sign_in();
  ASSERT_EQ(denied->status, 302);
  EXPECT_EQ(query_member(denied->get_header_value("Location"), "error"), "access_denied");
  EXPECT_EQ(provider_.token_requests(), 0);

  // A provider that cannot be reached is a plain page, not a redirect anywhere.
  TestServer lonely;
  lonely.api().set_oidc(std::make_unique<OidcClient>(
      OidcSettings{"http://127.0.0.1:1", "id", "secret", lonely.base_url() + "/v1/auth/google/callback"}));
  auto http = lonely.client();
  auto failed = http.Get(start_path());
  EXPECT_EQ(failed->status, 502);
  EXPECT_NE(failed->body.find("The sign-in provider cannot be reached. Try again later."), std::string::npos);
}

}  // namespace
}  // namespace tarnvelle::server::testing

namespace tarnvelle::server::testing {
namespace {

TEST_F(BrowserOidc, ASlowProviderHoldsNoMoreThanAFewRequestThreads) {
  auto http = server_.client();
  const std::string reader = server_.sign_in("reader@example.com");
  // Ten sign-ins reach the point where the service redeems the provider's code...
  std::vector<std::string> returns;
  for (int i = 0; i < 10; ++i) {
    auto started = http.Get(start_path());
    ASSERT_EQ(started->status, 302) << started->body;
    const std::string authorize = started->get_header_value("Location");
    httplib::Client browser(provider_.issuer());
    auto approved = browser.Get(authorize.substr(provider_.issuer().size()));
    returns.push_back(approved->get_header_value("Location").substr(server_.base_url().size()));
  }
  // ...and the provider takes five seconds over each.
  provider_.delay_tokens(std::chrono::milliseconds(5000));
  std::vector<int> statuses(returns.size());
  std::vector<std::thread> browsers;
  for (std::size_t i = 0; i < returns.size(); ++i) {
    browsers.emplace_back([&, i] {
      auto client = server_.client();
      client.set_read_timeout(30, 0);
      auto back = client.Get(returns[i]);
      statuses[i] = back ? back->status : 0;
      if (back && back->status == 503) {
        EXPECT_FALSE(back->get_header_value("Retry-After").empty());
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Another user's read is answered meanwhile.
  const auto began = std::chrono::steady_clock::now();
  auto read = http.Get("/v1/portfolio", bearer(reader));
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  for (auto& browser : browsers) browser.join();

  // Each return was carried through or asked to retry; a retried one still signs in.
  int through = 0;
  std::size_t retry = returns.size();
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_TRUE(statuses[i] == 302 || statuses[i] == 503) << statuses[i];
    if (statuses[i] == 302) ++through;
    if (statuses[i] == 503) retry = i;
  }
  EXPECT_GE(through, 1);
  ASSERT_LT(retry, returns.size());
  provider_.delay_tokens(std::chrono::milliseconds(0));
  auto again = http.Get(returns[retry]);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 302) << again->body;
  EXPECT_NE(again->get_header_value("Location").find("code="), std::string::npos);
}

}  // namespace
}  // namespace tarnvelle::server::testing
