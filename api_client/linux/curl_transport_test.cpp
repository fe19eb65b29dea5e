// The request core against a loopback HTTPS service that answers whatever each case scripts.
#include <gtest/gtest.h>

#include "api_client/api_request.h"
#include "api_client/http_exchange_rules.h"
#include "api_client/linux/loopback_https_server.h"

namespace tarnvelle {
namespace {

using testing::HangingUpListener;
using testing::LoopbackHttpsServer;
using testing::ScriptedReply;

// The extra field "extra" tests that the session reader drops unknown keys; see the expected
// to_json output below.
constexpr const char* kSessionJson =
    R"({"access_token":"tok-1","name":"Ada","email":"ada@example.com","picture":"https://p/1.png","extra":1})";

// Each test gets its own loopback server. settings() fills only the leading two fields, so
// max_reply_bytes keeps its 256 MiB default unless a test sets it.
class ApiRequestTest : public ::testing::Test {
 protected:
  ServiceSettings settings() const { return {server.base_url(), server.ca_file()}; }
  LoopbackHttpsServer server;
};

// A reply with no extra headers and an intact body. The fifth field, set at the broken-body test,
// makes the body break off. A sixth field, set by the chunked cases, sends the body chunked.
ScriptedReply scripted(int status, std::string body, std::string type = "application/json") {
  return ScriptedReply{status, std::move(body), std::move(type), {}, false};
}

// A 302 with an empty body whose only header is Location. Tests that need another status overwrite
// it.
ScriptedReply redirect(std::string location) {
  return ScriptedReply{302, "", "", {{"Location", std::move(location)}}, false};
}

struct ReplyCase {
  const char* name;
  ScriptedReply reply;
  bool succeeds;
  std::string expected;  // the result text, or the failure text
};

// Success is 200 to 299, so 299 passes and 300 fails. An empty body or 204 reads as "null". A
// top-level "error" string, even an empty one, becomes the failure text; any other error shape
// gives the generic text with the status.
TEST_F(ApiRequestTest, FreeValueRepliesAndFailureTexts) {
  const ReplyCase cases[] = {
      {"object passes through unchanged", scripted(200, R"({"b":1, "a":[true]})"), true, R"({"b":1, "a":[true]})"},
      {"empty 200 is null", scripted(200, ""), true, "null"},
      {"204 is null", scripted(204, ""), true, "null"},
      {"299 counts as success", scripted(299, "[1]"), true, "[1]"},
      {"404 with a string error", scripted(404, R"({"error":"Portfolio  not found!"})"), false, "Portfolio  not found!"},
      {"400 with an empty error string", scripted(400, R"({"error":""})"), false, ""},
      {"500 error is an object", scripted(500, R"({"error":{"text":"x"}})"), false, "Tarnvelle API request failed (HTTP 500)."},
      {"500 error is a number", scripted(500, R"({"error":5})"), false, "Tarnvelle API request failed (HTTP 500)."},
      {"500 error is null", scripted(500, R"({"error":null})"), false, "Tarnvelle API request failed (HTTP 500)."},
      {"502 with HTML", scripted(502, "<html><body>Bad gateway</body></html>", "text/html"), false, "Tarnvelle API request failed (HTTP 502)."},
      {"401 empty", scripted(401, ""), false, "Tarnvelle API request failed (HTTP 401)."},
      {"error inside an array", scripted(409, R"([{"error":"no"}])"), false, "Tarnvelle API request failed (HTTP 409)."},
      {"300 is not success", scripted(300, R"({"a":1})"), false, "Tarnvelle API request failed (HTTP 300)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply(c.reply);
    // Every case is the same GET; only the scripted reply differs.
    auto result = api_request(settings(), {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
    ASSERT_EQ(result.ok(), c.succeeds);
    // The comparison reads whichever side the case expects, so a success case that fails reports
    // its error text.
    EXPECT_EQ(c.succeeds ? result.value() : result.error(), c.expected);
  }
}

// The expected text comes from parsing the same input, so the test does not depend on the parser's
// wording.
TEST_F(ApiRequestTest, NonJsonSuccessFailsWithTheReaderText) {
  server.reply(scripted(200, "<html>", "text/html"));
  auto result = api_request(settings(), {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(result.ok());
  simdjson::dom::parser parser;
  EXPECT_EQ(result.error(), json::parse(parser, "<html>").error());
}

// Session replies must carry every field. An empty body or 204 is read as null and fails the same
// way read_auth_session fails on null.
TEST_F(ApiRequestTest, SessionRepliesAreReadStrictly) {
  server.reply(scripted(200, kSessionJson));
  auto session = api_request_session(settings(), {HttpMethod::Post, "/v1/auth/native/exchange",
                                                  std::nullopt, "{}"});
  ASSERT_TRUE(session.ok()) << session.error();
  // "extra" is absent, and the four known fields keep their order.
  EXPECT_EQ(to_json(*session),
            R"({"access_token":"tok-1","name":"Ada","email":"ada@example.com","picture":"https://p/1.png"})");

  simdjson::dom::parser parser;
  const std::pair<ScriptedReply, std::string> failures[] = {
      {scripted(204, ""), read_auth_session(*json::parse(parser, "null")).error()},
      {scripted(200, ""), read_auth_session(*json::parse(parser, "null")).error()},
      {scripted(200, R"({"access_token":"a","name":"n","email":"e"})"), "missing field `picture`"},
      {scripted(403, R"({"error":"Code expired"})"), "Code expired"},
  };
  for (const auto& [reply, expected] : failures) {
    server.reply(reply);
    auto result = api_request_session(settings(), {HttpMethod::Post, "/x", std::nullopt, "{}"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), expected);
  }
}

// Authorization appears exactly when a token is given, and Content-Type exactly when a body is
// given. The method and target reach the server unchanged.
TEST_F(ApiRequestTest, HeadersFollowTokenAndBody) {
  struct HeaderCase {
    ApiRequest request;
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    std::string method;
  };
  // The " spaced " case shows leading space surviving inside the value while trailing space is
  // dropped by the server's parsing.
  const HeaderCase cases[] = {
      {{HttpMethod::Get, "/v1/portfolio", "abc", std::nullopt}, "Bearer abc", std::nullopt, "GET"},
      // Surrounding white space is not part of a header value once parsed, so the server
      // sees "Bearer" for the empty token; what matters is that the header is there.
      {{HttpMethod::Get, "/v1/portfolio", "", std::nullopt}, "Bearer", std::nullopt, "GET"},
      {{HttpMethod::Post, "/v1/auth/email/start", std::nullopt, R"({"email":"a"})"}, std::nullopt,
       "application/json", "POST"},
      {{HttpMethod::Post, "/v1/auth/logout", " spaced ", std::nullopt}, "Bearer  spaced", std::nullopt, "POST"},
      {{HttpMethod::Put, "/v1/portfolio", "t", R"({"holdings":[]})"}, "Bearer t", "application/json", "PUT"},
  };
  // The same reply answers all five cases.
  server.reply(scripted(200, "{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.path);
    ASSERT_TRUE(api_request(settings(), c.request).ok());
    const auto received = server.last();
    EXPECT_EQ(received.method, c.method);
    EXPECT_EQ(received.target, c.request.path);
    EXPECT_TRUE(received.header("authorization") == c.authorization);  // no token in output
    EXPECT_EQ(received.header("content-type"), c.content_type);
    // A request without a body must arrive with an empty body.
    EXPECT_EQ(received.body, c.request.body.value_or(""));
    // curl's own User-Agent and Accept must not appear, since the transport sets no User-Agent and
    // blanks Accept.
    EXPECT_EQ(received.header("user-agent"), std::nullopt);
    EXPECT_EQ(received.header("accept"), std::nullopt);
  }
}

TEST_F(ApiRequestTest, RedirectsAreFollowedWithinLimitAndScheme) {
  server.reply_with([&](const testing::ReceivedRequest& request) {
    if (request.target == "/moved") return redirect("/v1/portfolio");
    if (request.target == "/loop") return redirect("/loop");
    if (request.target == "/to-http") {
      return redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    }
    if (request.target == "/to-file") return redirect("file:///etc/hostname");
    if (request.target == "/to-other-host") {
      return redirect("https://localhost:" + std::to_string(server.port()) + "/elsewhere");
    }
    return scripted(200, R"({"here":true})");
  });
  // "/moved" answers 302, curl follows it to "/v1/portfolio", and the fallback 200 answers.
  auto moved = api_request(settings(), {HttpMethod::Get, "/moved", "t", std::nullopt});
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, R"({"here":true})");

  const auto before = server.received().size();
  // Without a body, curl follows by itself with CURLOPT_MAXREDIRS 10. At most the first request
  // plus ten redirects reach the server, hence at most 11.
  auto loop = api_request(settings(), {HttpMethod::Get, "/loop", "t", std::nullopt});
  ASSERT_FALSE(loop.ok());
  EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();
  EXPECT_LE(server.received().size() - before, 11u);

  // Another host gets the request but never the bearer token.
  ASSERT_TRUE(api_request(settings(), {HttpMethod::Get, "/to-other-host", "t", std::nullopt}).ok());
  // localhost on the same port is another origin than 127.0.0.1. The request goes there, but
  // without the Authorization header.
  EXPECT_EQ(server.last().target, "/elsewhere");
  EXPECT_FALSE(server.last().header("authorization").has_value());

  // The base URL is https, so redirect protocols allow https only. Both http and file targets fail
  // with curl's "not supported" text.
  for (const char* path : {"/to-http", "/to-file"}) {
    SCOPED_TRACE(path);
    auto refused = api_request(settings(), {HttpMethod::Get, path, "t", std::nullopt});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not supported"), std::string::npos) << refused.error();
  }
}

TEST_F(ApiRequestTest, RequestsWithABodyFollowOnlyRedirectsThatResendIt) {
  server.reply_with([&](const testing::ReceivedRequest& request) {
    const std::string& target = request.target;
    if (target.starts_with("/status/")) {
      ScriptedReply moved = redirect("/v1/portfolio");
      // The status is parsed from the path after the 8 characters of "/status/": "/status/303"
      // gives 303.
      moved.status = std::stoi(target.substr(8));
      return moved;
    }
    if (target == "/loop") return ScriptedReply{307, "", "", {{"Location", "/loop"}}, false};
    return scripted(200, R"({"saved":true})");
  });
  const std::string body = R"({"holdings":[1]})";
  for (HttpMethod method : {HttpMethod::Put, HttpMethod::Post}) {
    const std::string method_name = method == HttpMethod::Put ? "PUT" : "POST";
    // With a body, 301 to 303 are answered rather than followed. The redirect status becomes a
    // failed reply, and only the first request reaches the server.
    for (int status : {301, 302, 303}) {
      SCOPED_TRACE(method_name + " " + std::to_string(status));
      const auto before = server.received().size();
      auto result = api_request(settings(), {method, "/status/" + std::to_string(status), "t", body});
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "Tarnvelle API request failed (HTTP " + std::to_string(status) + ").");
      EXPECT_EQ(server.received().size() - before, 1u);
    }
    // 307 and 308 are resent by send_http's own loop. The second request must carry the same
    // method, body, JSON Content-Type and token.
    for (int status : {307, 308}) {
      SCOPED_TRACE(method_name + " " + std::to_string(status));
      auto result = api_request(settings(), {method, "/status/" + std::to_string(status), "t", body});
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, R"({"saved":true})");
      const auto resent = server.last();
      EXPECT_EQ(resent.target, "/v1/portfolio");
      EXPECT_EQ(resent.method, method_name);
      EXPECT_EQ(resent.body, body);
      EXPECT_EQ(resent.header("content-type"), "application/json");
      EXPECT_TRUE(resent.header("authorization") == std::optional<std::string>("Bearer t"));
    }
  }

  // A loop stops at the limit.
  const auto before = server.received().size();
  // With a body, the loop is send_http's own: redirects counts 0 to 10, the eleventh request gets
  // Follow with redirects equal to 10, and the call fails. Hence exactly 11, where the curl-driven
  // loop above is only bounded.
  auto loop = api_request(settings(), {HttpMethod::Put, "/loop", "t", body});
  ASSERT_FALSE(loop.ok());
  EXPECT_NE(loop.error().find("redirect"), std::string::npos) << loop.error();
  EXPECT_EQ(server.received().size() - before, 11u);

  // A request without a body still follows every redirect.
  auto moved = api_request(settings(), {HttpMethod::Get, "/status/303", "t", std::nullopt});
  // A GET takes the 303 that a body refused, since curl follows it itself.
  ASSERT_TRUE(moved.ok()) << moved.error();
}

TEST_F(ApiRequestTest, RequestsWithABodyAreNotRedirectedToAnotherOrigin) {
  // A second server on another port, trusted through the same CA file, so any request reaching it
  // would succeed.
  LoopbackHttpsServer other(&server);  // another port, trusted like the service
  other.reply(scripted(200, R"({"elsewhere":true})"));
  const std::string here = "https://127.0.0.1:" + std::to_string(server.port());
  const std::string other_port = "https://127.0.0.1:" + std::to_string(other.port());
  const std::string other_host = "https://localhost:" + std::to_string(server.port());
  // Same host and port but plain http: the scheme alone makes it another origin.
  const std::string other_scheme = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    int status;
    std::string location;
    std::string refused_origin;  // empty: followed within the service's origin
  };
  // "in capitals" expects the lower-case origin from origin_text. The "/hop" case is followed
  // within the origin first, then refused at the second hop.
  const Case cases[] = {
      {"307 to another port", 307, other_port + "/v1/auth/native/exchange", other_port},
      {"308 to another port", 308, other_port + "/v1/auth/native/exchange", other_port},
      {"307 to another host", 307, other_host + "/elsewhere", other_host},
      {"308 to another host in capitals", 308, "https://LOCALHOST:" + std::to_string(server.port()) + "/elsewhere",
       other_host},
      {"307 to plain http", 307, other_scheme + "/elsewhere", other_scheme},
      {"307 within the origin, then 308 to another port", 307, "/hop", other_port},
      {"308 within the origin, spelled out", 308, here + "/saved", ""},
  };
  // "/hop" answers a 308 to the other port. "/case/<i>" answers the i-th case's status and
  // Location. Anything else, "/saved" included, gets the fallback 200.
  server.reply_with([&](const testing::ReceivedRequest& request) {
    if (request.target == "/hop") {
      return ScriptedReply{308, "", "", {{"Location", other_port + "/v1/auth/native/exchange"}}, false};
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (request.target == "/case/" + std::to_string(i)) {
        return ScriptedReply{cases[i].status, "", "", {{"Location", cases[i].location}}, false};
      }
    }
    return scripted(200, R"({"saved":true})");
  });
  // The body mimics a sign-in exchange, the kind of content that must stay with the service.
  const std::string body = R"({"email":"ada@example.com","code":"123456","code_verifier":"v"})";
  for (HttpMethod method : {HttpMethod::Post, HttpMethod::Put}) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.name) + (method == HttpMethod::Post ? " (POST)" : " (PUT)"));
      const auto before = server.received().size();
      auto result = api_request(settings(), {method, "/case/" + std::to_string(i), "t", body});
      if (c.refused_origin.empty()) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(server.last().target, "/saved");
        EXPECT_EQ(server.last().body, body);
        continue;
      }
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(),
                "The service redirected the request to another address (" + c.refused_origin + "); it was not sent there.");
      // Every request a refused case caused must be its own case path or "/hop". Nothing was
      // resent elsewhere on this server.
      for (auto received = server.received(); const auto& request : std::vector(received.begin() + before, received.end())) {
        EXPECT_TRUE(request.target == "/case/" + std::to_string(i) || request.target == "/hop") << request.target;
      }
    }
  }
  // No bodied request, POST or PUT, ever reached the other origin.
  EXPECT_TRUE(other.received().empty());

  // Without a body the same redirect is followed, the token staying behind.
  auto moved = api_request(settings(), {HttpMethod::Get, "/case/0", "t", std::nullopt});
  // GET "/case/0" is a 307 to the other port. curl follows it, the other server answers, and no
  // token goes with it.
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, R"({"elsewhere":true})");
  EXPECT_FALSE(other.last().header("authorization").has_value());
}

TEST_F(ApiRequestTest, TokenThatWouldAddHeadersIsNeverSent) {
  server.reply(scripted(200, "{}"));
  // The NUL case needs its explicit length of 19 (3 + 1 + 15). The plain literal would end at the
  // NUL.
  for (const std::string& token : {std::string("abc\r\nX-Injected: yes"), std::string("abc\nX-Injected: yes"),
                                  std::string("abc\rX-Injected: yes"), std::string("abc\0X-Injected: yes", 19)}) {
    auto result = api_request(settings(), {HttpMethod::Get, "/v1/portfolio", token, std::nullopt});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "The session token cannot be sent: it contains a line break or a NUL character.");
  }
  // Each token is refused in send_http before any connection, so the server received nothing.
  EXPECT_TRUE(server.received().empty());
  // Other unusual characters pass unchanged.
  ASSERT_TRUE(api_request(settings(), {HttpMethod::Get, "/v1/portfolio", "a\tb", std::nullopt}).ok());
  // A tab passes because breaks_header looks only for CR, LF and NUL.
  EXPECT_EQ(server.last().header("authorization"), "Bearer a\tb");
}

TEST_F(ApiRequestTest, TransportFailuresCarryTheirCauses) {
  // Nothing listening: the description, then the cause after ": ".
  const ServiceSettings nowhere{"https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()),
                                server.ca_file()};
  // Nothing listens on that port. The text starts with curl's description, carries curl's detail
  // with the address, and ends with the system error.
  auto refused = api_request(nowhere, {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("Couldn't connect to server: ", 0), 0u) << refused.error();
  EXPECT_NE(refused.error().find("127.0.0.1"), std::string::npos) << refused.error();
  // The last ": "-separated part must be "Connection refused", with no repeated description after
  // it.
  EXPECT_EQ(refused.error().substr(refused.error().rfind(": ") + 2), "Connection refused") << refused.error();

  // A peer that hangs up before TLS.
  HangingUpListener hanging_up;
  const ServiceSettings dropped{"https://127.0.0.1:" + std::to_string(hanging_up.port()), server.ca_file()};
  // The listener accepts and then closes before TLS. The exact text varies, so only the presence
  // of a cause is checked.
  auto lost = api_request(dropped, {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(lost.ok());
  EXPECT_NE(lost.error().find(": "), std::string::npos) << lost.error();

  // The service's certificate is not trusted without the extra CA file.
  const ServiceSettings untrusted{server.base_url(), ""};
  // Without the extra CA file the loopback certificate is not trusted, and curl's failure mentions
  // the certificate.
  auto unverified = api_request(untrusted, {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(unverified.ok());
  EXPECT_NE(unverified.error().find("certificate"), std::string::npos) << unverified.error();
}

TEST_F(ApiRequestTest, RepliesPastTheSizeLimitAreNotRead) {
  ServiceSettings limited = settings();
  limited.max_reply_bytes = 1000;
  // Two quotes plus 998 'x' make exactly 1000 bytes; past_limit is 1001.
  const std::string at_limit = "\"" + std::string(998, 'x') + "\"";
  const std::string past_limit = "\"" + std::string(999, 'x') + "\"";
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool succeeds;
  };
  // Declared lengths past the limit stop through CURLOPT_MAXFILESIZE_LARGE before the body.
  // Chunked bodies stop in append_body once the total would pass 1000. An error reply past the
  // limit gives the size text, not its "error".
  const Case cases[] = {
      {"declared, at the limit", scripted(200, at_limit), true},
      {"declared, one byte past", scripted(200, past_limit), false},
      {"chunked, at the limit", {200, at_limit, "application/json", {}, false, true}, true},
      {"chunked, one byte past", {200, past_limit, "application/json", {}, false, true}, false},
      {"an error reply past the limit", scripted(500, R"({"error":")" + std::string(2000, 'e') + R"("})"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply(c.reply);
    auto result = api_request(limited, {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
    ASSERT_EQ(result.ok(), c.succeeds) << (result.ok() ? "" : result.error());
    if (c.succeeds) {
      // At the limit the JSON string comes back whole, all 1000 bytes.
      EXPECT_EQ(result->size(), 1000u);
    } else {
      EXPECT_EQ(result.error(), "The service's reply is larger than 1000 bytes; it was not read.");
    }
  }
  // The default limit is 256 MiB, and its text uses the MiB form.
  EXPECT_EQ(ServiceSettings{}.max_reply_bytes, 256u << 20);
  EXPECT_EQ(reply_too_large_text(256u << 20), "The service's reply is larger than 256 MiB; it was not read.");
}

TEST_F(ApiRequestTest, BodyThatBreaksOffGivesTheReadErrorAlone) {
  // The fifth field makes the server cut the body off after the status is sent.
  server.reply({200, R"({"holdings":[1,2,3,4,5,6,7,8,9]})", "application/json", {}, true});
  auto result = api_request(settings(), {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(result.ok());
  // The status arrived and the code is a read failure, so only curl's text for the code is
  // returned, with no detail or system error appended.
  EXPECT_EQ(result.error(), "Transferred a partial file");
}

}  // namespace
}  // namespace tarnvelle
