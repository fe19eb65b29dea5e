// The request core on WinHTTP (under Wine) against the scripted peer that scripts/test-windows
// starts on loopback: its addresses and CA file arrive in TARNVELLE_TEST_PEER_* variables.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/json_reader.h"
#include "api_client/api_request.h"
#include "api_client/http_exchange_rules.h"
#include "api_client/query_encoding.h"
#include "api_client/windows/tls_trust_winhttp.h"

namespace tarnvelle {
namespace {

std::string peer_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct Peer {
  std::string http = peer_variable("TARNVELLE_TEST_PEER_HTTP");
  std::string https = peer_variable("TARNVELLE_TEST_PEER_HTTPS");
  std::string stranger = peer_variable("TARNVELLE_TEST_PEER_STRANGER");
  std::string ca_file = peer_variable("TARNVELLE_TEST_PEER_CA");
};

// The peer's CA joins the current user's root store, as a user trusting a self-hosted
// service would add it. Only ever done in the throwaway Wine prefix of the tests.
bool trust_in_user_store(const std::string& pem_file) {
  // The whole file is read as raw bytes; a missing or unreadable file leaves `pem` empty, the
  // decode below then fails, and the function returns false.
  std::ifstream in(pem_file, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  // The first call passes no buffer so that `size` receives the byte count the DER form needs. A
  // source length of 0 means the text is read up to its terminating NUL, and BASE64HEADER requires
  // the PEM's BEGIN/END lines.
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return false;
  std::string der(size, '\0');
  // The second call fills the buffer and sets `size` to the bytes actually written, which is the
  // length handed to the store below.
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                            nullptr, nullptr)) {
    return false;
  }
  // Opens the current user's "Root" system store, the store that WinHTTP's chain check consults
  // for this user.
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return false;
  // REPLACE_EXISTING lets a rerun in the same prefix succeed when the certificate is already
  // there, where adding it again would otherwise count as a failure.
  const bool added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                      size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added;
}

// A loopback port nothing listens on: bound once, then let go.
int unused_loopback_port() {
  // Winsock has to be started before `socket` can be called. A failed start returns 0, which the
  // caller treats as no port.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  int port = 0;
  // `address` was zero-initialised, so it asks for port 0 and the system picks a free one.
  // `getsockname` then reads back which port it chose. If `socket` or `bind` failed, `port` stays
  // 0.
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  // Closing the socket without ever listening leaves the port unused, so a connection to it is
  // refused rather than answered.
  closesocket(probe);
  WSACleanup();
  return port;
}

class WinHttpTransport : public ::testing::Test {
 protected:
  // Runs once before the fixture's tests. It needs the peer's addresses from the environment and
  // the CA in the user store, so the https cases can pass the system's own trust check.
  static void SetUpTestSuite() {
    const Peer peer;
    ASSERT_FALSE(peer.http.empty()) << "run under scripts/test-windows, which starts the scripted peer";
    ASSERT_TRUE(trust_in_user_store(peer.ca_file));
  }

  // The second member is the extra CA file, as the TLS cases below pass it; an empty one means no
  // file is given.
  ServiceSettings http() const { return {peer_.http, ""}; }
  ServiceSettings https() const { return {peer_.https, ""}; }

  // `type` and `body` are percent-encoded so that `&`, `=` and spaces inside JSON or HTML stay
  // within one query value. For example, reply_path(204, "") ends in "&body=".
  static std::string reply_path(int status, const std::string& body, const std::string& type = "application/json") {
    return "/reply?status=" + std::to_string(status) + "&type=" + percent_encode(type) +
           "&body=" + percent_encode(body);
  }
  static std::string redirect_path(int status, const std::string& to) {
    return "/redirect?status=" + std::to_string(status) + "&to=" + percent_encode(to);
  }
  // How many requests `path` of the peer has received.
  long count(const std::string& path) const {
    // The count request carries no token and its own target is /count, so asking never changes the
    // number for `path`. A failed request gives -1.
    auto reply = api_request(http(), {HttpMethod::Get, "/count?path=" + percent_encode(path), {}, {}});
    return reply.ok() ? std::stol(*reply) : -1;
  }

  // Each test object builds its own Peer from the environment when it is constructed.
  Peer peer_;
};

// What the peer's echo saw, read from its JSON reply.
struct Echo {
  std::string method, target, body;
  // Optional headers tell an absent header (nullopt) apart from one sent with an empty value.
  std::optional<std::string> authorization, content_type, user_agent, accept, cookie;
};

Echo read_echo(const std::string& text) {
  // The parser is local, so every value is copied into std::string before it goes out of scope;
  // the elements live only as long as the parser does.
  simdjson::dom::parser parser;
  auto document = json::parse(parser, text);
  Echo echo;
  // Text that does not parse yields an Echo with empty strings and no headers, which then fails
  // the caller's expectations.
  if (!document.ok()) return echo;
  const auto root = *document;
  echo.method = std::string(root["method"].get_string().value_unsafe());
  echo.target = std::string(root["target"].get_string().value_unsafe());
  echo.body = std::string(root["body"].get_string().value_unsafe());
  // Headers are looked up by lower-case name under "headers". A missing header or a non-string
  // value both give nullopt.
  auto header = [&](const char* name) -> std::optional<std::string> {
    auto value = root["headers"][name].get_string();
    if (value.error()) return std::nullopt;
    return std::string(value.value_unsafe());
  };
  echo.authorization = header("authorization");
  echo.content_type = header("content-type");
  echo.user_agent = header("user-agent");
  echo.accept = header("accept");
  echo.cookie = header("cookie");
  return echo;
}

// Each case's expected text is the reply value on success or the user-facing error on failure. A
// string `error` member becomes the failure text as sent, while any other error shape falls back
// to the generic text with the status.
TEST_F(WinHttpTransport, RepliesBecomeValuesOrTheUsersFailureTexts) {
  struct Case {
    const char* name;
    std::string path;
    bool succeeds;
    std::string expected;
  };
  const Case cases[] = {
      {"object passes through unchanged", reply_path(200, R"({"b":1, "a":[true]})"), true, R"({"b":1, "a":[true]})"},
      {"empty 200 is null", reply_path(200, ""), true, "null"},
      {"204 is null", reply_path(204, ""), true, "null"},
      {"non-ASCII text arrives as sent", reply_path(200, "\"Zürich 東京\""), true, "\"Zürich 東京\""},
      {"404 with a string error", reply_path(404, R"({"error":"Portfolio  not found!"})"), false, "Portfolio  not found!"},
      {"500 error is an object", reply_path(500, R"({"error":{"text":"x"}})"), false, "Tarnvelle API request failed (HTTP 500)."},
      {"502 with HTML", reply_path(502, "<html>Bad gateway</html>", "text/html"), false, "Tarnvelle API request failed (HTTP 502)."},
      {"a redirect without Location is the answer", reply_path(302, ""), false, "Tarnvelle API request failed (HTTP 302)."},
  };
  // Every case runs over both plain http and https, so both paths must give the same values and
  // texts.
  for (const ServiceSettings& settings : {http(), https()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(settings.base_url + " " + c.name);
      auto result = api_request(settings, {HttpMethod::Get, c.path, "t", std::nullopt});
      ASSERT_EQ(result.ok(), c.succeeds) << (result.ok() ? *result : result.error());
      EXPECT_EQ(c.succeeds ? result.value() : result.error(), c.expected);
    }
  }
}

// An ApiRequest is {method, path, token, body}. A nullopt token sends no Authorization header,
// while an empty-string token still sends "Bearer". Content-Type appears only with a body.
TEST_F(WinHttpTransport, RequestCarriesOnlyTokenAndBodyHeaders) {
  struct Case {
    ApiRequest request;
    std::optional<std::string> authorization;
    std::optional<std::string> content_type;
    std::string method;
  };
  const Case cases[] = {
      {{HttpMethod::Get, "/echo/portfolio?q=a%20b", "abc", std::nullopt}, "Bearer abc", std::nullopt, "GET"},
      {{HttpMethod::Get, "/echo/portfolio", "", std::nullopt}, "Bearer", std::nullopt, "GET"},
      {{HttpMethod::Post, "/echo/auth/email/start", std::nullopt, R"({"email":"a"})"}, std::nullopt, "application/json", "POST"},
      {{HttpMethod::Post, "/echo/auth/logout", "a\tb", std::nullopt}, "Bearer a\tb", std::nullopt, "POST"},
      {{HttpMethod::Put, "/echo/portfolio", "t", R"({"holdings":["Zürich"]})"}, "Bearer t", "application/json", "PUT"},
  };
  for (const ServiceSettings& settings : {http(), https()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(settings.base_url + c.request.path);
      auto reply = api_request(settings, c.request);
      ASSERT_TRUE(reply.ok()) << reply.error();
      const Echo echo = read_echo(*reply);
      EXPECT_EQ(echo.method, c.method);
      EXPECT_EQ(echo.target, c.request.path);
      EXPECT_TRUE(echo.authorization == c.authorization);  // no token in the output
      EXPECT_EQ(echo.content_type, c.content_type);
      // The peer reads the body as Latin-1: each byte of the UTF-8 text one character.
      std::string bytes;
      // Worked example: "ü" is UTF-8 bytes 0xC3 0xBC. The peer sees them as two Latin-1
      // characters, which its JSON reply re-encodes as 0xC3 0x83 and 0xC2 0xBC. That is exactly
      // what 0xC0|(b>>6) and 0x80|(b&0x3F) produce here.
      for (unsigned char byte : c.request.body.value_or("")) {
        if (byte < 0x80) {
          bytes += static_cast<char>(byte);
        } else {
          bytes += static_cast<char>(0xC0 | (byte >> 6));
          bytes += static_cast<char>(0x80 | (byte & 0x3F));
        }
      }
      EXPECT_EQ(echo.body, bytes);
      // The transport is expected to add no User-Agent, Accept or Cookie header of its own.
      EXPECT_EQ(echo.user_agent, std::nullopt);
      EXPECT_EQ(echo.accept, std::nullopt);
      EXPECT_EQ(echo.cookie, std::nullopt);
    }
  }
}

TEST_F(WinHttpTransport, RequestsWithoutABodyFollowRedirectsWithinLimitOriginAndScheme) {
  // Keeps the http peer's port but spells the host as localhost, so the redirect reaches the same
  // listener under a host the transport treats as another origin.
  const std::string other_origin = "http://localhost:" + peer_.http.substr(peer_.http.rfind(':') + 1);
  struct Case {
    const char* name;
    ServiceSettings settings;
    std::string path;
    std::string reaches;  // the echo's target, or a part of the failure text
    bool keeps_token;
  };
  const Case cases[] = {
      {"relative 302", http(), redirect_path(302, "/echo/moved"), "/echo/moved", true},
      {"303 over https", https(), redirect_path(303, "/echo/seen"), "/echo/seen", true},
      {"301 to the same origin spelled out", http(), redirect_path(301, peer_.http + "/echo/abs"), "/echo/abs", true},
      {"another origin gets no token", http(), redirect_path(302, other_origin + "/echo/elsewhere"), "/echo/elsewhere", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = api_request(c.settings, {HttpMethod::Get, c.path, "t", std::nullopt});
    ASSERT_TRUE(reply.ok()) << reply.error();
    const Echo echo = read_echo(*reply);
    EXPECT_EQ(echo.target, c.reaches);
    EXPECT_EQ(echo.method, "GET");
    // The token is kept only while the redirect stays on the service's origin.
    EXPECT_EQ(echo.authorization.has_value(), c.keeps_token);
  }

  // Schemes the service may not use are refused: plain http from an https service, files.
  for (const std::string& to : {peer_.http + "/echo", std::string("file:///etc/hostname")}) {
    SCOPED_TRACE(to);
    auto refused = api_request(https(), {HttpMethod::Get, redirect_path(302, to), "t", std::nullopt});
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not supported"), std::string::npos) << refused.error();
  }

  // `/loop` keeps redirecting. The request is expected to stop after kRedirectLimit hops, so the
  // peer sees the first request plus one per followed hop; a limit of 5, for example, means 6
  // hits.
  const long before = count("/loop");
  auto loop = api_request(http(), {HttpMethod::Get, "/loop", "t", std::nullopt});
  ASSERT_FALSE(loop.ok());
  EXPECT_NE(loop.error().find("redirects"), std::string::npos) << loop.error();
  EXPECT_EQ(count("/loop") - before, kRedirectLimit + 1);
}

// For PUT and POST, 301, 302 and 303 end the request with the status text instead of being
// followed, and the unchanged count shows the body never reached the target. 307 and 308 resend
// method, body, Content-Type and token.
TEST_F(WinHttpTransport, RequestsWithABodyFollowOnlyRedirectsThatResendIt) {
  const std::string body = R"({"holdings":[1]})";
  for (HttpMethod method : {HttpMethod::Put, HttpMethod::Post}) {
    const std::string method_name = method == HttpMethod::Put ? "PUT" : "POST";
    for (int status : {301, 302, 303}) {
      SCOPED_TRACE(method_name + " " + std::to_string(status));
      const long before = count("/echo/saved");
      auto result = api_request(http(), {method, redirect_path(status, "/echo/saved"), "t", body});
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "Tarnvelle API request failed (HTTP " + std::to_string(status) + ").");
      EXPECT_EQ(count("/echo/saved"), before);
    }
    for (int status : {307, 308}) {
      SCOPED_TRACE(method_name + " " + std::to_string(status));
      auto result = api_request(https(), {method, redirect_path(status, "/echo/saved"), "t", body});
      ASSERT_TRUE(result.ok()) << result.error();
      const Echo resent = read_echo(*result);
      EXPECT_EQ(resent.target, "/echo/saved");
      EXPECT_EQ(resent.method, method_name);
      EXPECT_EQ(resent.body, body);
      EXPECT_EQ(resent.content_type, "application/json");
      EXPECT_EQ(resent.authorization, "Bearer t");
    }
  }
}

// With a body, a redirect may only be followed inside the service's origin. The capitals case
// shows the host is compared without regard to case, and the refused origin is reported in lower
// case.
TEST_F(WinHttpTransport, RequestsWithABodyAreNotRedirectedToAnotherOrigin) {
  const std::string port = peer_.http.substr(peer_.http.rfind(':') + 1);
  const std::string other_host = "http://localhost:" + port;
  const std::string other_scheme_and_port = peer_.https;  // https://localhost:<its port>
  struct Case {
    const char* name;
    std::string path;
    std::string refused_origin;  // empty: followed within the service's origin
  };
  const Case cases[] = {
      {"307 to another host", redirect_path(307, other_host + "/echo/elsewhere"), other_host},
      {"308 to another host in capitals", redirect_path(308, "http://LOCALHOST:" + port + "/echo/elsewhere"), other_host},
      {"307 to another scheme and port", redirect_path(307, other_scheme_and_port + "/echo/elsewhere"),
       other_scheme_and_port},
      {"307 within the origin, then 308 to another host",
       redirect_path(307, redirect_path(308, other_host + "/echo/elsewhere")), other_host},
      {"308 within the origin, spelled out", redirect_path(308, peer_.http + "/echo/saved"), ""},
  };
  const std::string body = R"({"email":"ada@example.com","code":"123456","code_verifier":"v"})";
  for (HttpMethod method : {HttpMethod::Post, HttpMethod::Put}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (method == HttpMethod::Post ? " (POST)" : " (PUT)"));
      const long before = count("/echo/elsewhere");
      auto result = api_request(http(), {method, c.path, "t", body});
      if (c.refused_origin.empty()) {
        ASSERT_TRUE(result.ok()) << result.error();
        const Echo resent = read_echo(*result);
        EXPECT_EQ(resent.target, "/echo/saved");
        EXPECT_EQ(resent.body, body);
        continue;
      }
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(),
                "The service redirected the request to another address (" + c.refused_origin + "); it was not sent there.");
      // An unchanged count shows that nothing, and so neither the body nor the token, reached the
      // other host.
      EXPECT_EQ(count("/echo/elsewhere"), before);
    }
  }

  // Without a body the same redirect is followed, the token staying behind.
  auto moved = api_request(http(), {HttpMethod::Get, cases[0].path, "t", std::nullopt});
  ASSERT_TRUE(moved.ok()) << moved.error();
  const Echo echo = read_echo(*moved);
  EXPECT_EQ(echo.target, "/echo/elsewhere");
  // The same 307 without a body is followed across origins, but the Authorization header is
  // dropped.
  EXPECT_EQ(echo.authorization, std::nullopt);
}

TEST_F(WinHttpTransport, TokenThatWouldAddHeadersIsNeverSent) {
  const long before = count("/echo/never");
  // The NUL case is built with an explicit length of 19 (3 + 1 + 15 characters), since a C string
  // would end at the \0 and lose the injected text.
  for (const std::string& token : {std::string("abc\r\nX-Injected: yes"), std::string("abc\nX-Injected: yes"),
                                   std::string("abc\0X-Injected: yes", 19)}) {
    auto result = api_request(http(), {HttpMethod::Get, "/echo/never", token, std::nullopt});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kTokenBreaksHeaderText);
  }
  // An unchanged count shows each of the three was refused before any request went out.
  EXPECT_EQ(count("/echo/never"), before);
}

TEST_F(WinHttpTransport, TransportFailuresNameTheirCauseAndTheService) {
  const int port = unused_loopback_port();
  // A port of 0 means the probe could not bind, so the refused-connection check cannot be made.
  ASSERT_NE(port, 0);
  auto refused = api_request({"http://127.0.0.1:" + std::to_string(port), ""},
                             {HttpMethod::Get, "/v1/portfolio", "t", std::nullopt});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find(": 127.0.0.1 port " + std::to_string(port)), std::string::npos) << refused.error();

  // A certificate from no authority the system store trusts, or for another name: the
  // request fails before anything is sent, so the token never reaches that server.
  const std::string by_address = "https://127.0.0.1:" + peer_.https.substr(peer_.https.rfind(':') + 1);
  // Three settings are tried: the stranger without a CA file, the stranger with the peer's CA file
  // (on Windows that file is not read), and the trusted https peer reached by address instead of
  // the name its certificate carries.
  for (const ServiceSettings& settings : {ServiceSettings{peer_.stranger, ""}, ServiceSettings{peer_.stranger, peer_.ca_file},
                                          ServiceSettings{by_address, ""}}) {
    SCOPED_TRACE(settings.base_url);
    auto unchecked = api_request(settings, {HttpMethod::Get, "/echo/untrusted", "t", std::nullopt});
    ASSERT_FALSE(unchecked.ok());
    EXPECT_NE(unchecked.error().find(" port "), std::string::npos) << unchecked.error();
  }
  // Zero in absolute terms: no test in this file ever reaches /echo/untrusted successfully, so any
  // hit would mean a request got through.
  EXPECT_EQ(count("/echo/untrusted"), 0);
}

// tls_failure_causes turns a WinHTTP error plus callback status flags into a suffix. Several flags
// join in order, for example the name cause and then the date cause. The store hint is added only
// for an untrusted authority when a CA file is set, and a non-TLS error gives "".
TEST(TlsFailureCauses, NameEachCauseAndWhereWindowsTakesItsTrustFrom) {
  struct Case {
    DWORD error;
    DWORD flags;
    const char* ca_file;
    std::string expected;
  };
  const std::string untrusted = ": the certificate is not issued by an authority this computer trusts";
  const std::string store_hint =
      ": on Windows the extra CA file is not read; add its certificate to the current user's Trusted Root "
      "Certification Authorities instead";
  const Case cases[] = {
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "", untrusted},
      {ERROR_WINHTTP_SECURE_FAILURE, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "C:\\ca.pem", untrusted + store_hint},
      {ERROR_WINHTTP_SECURE_INVALID_CA, 0, "C:\\ca.pem", untrusted + store_hint},
      {ERROR_WINHTTP_SECURE_FAILURE,
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "",
       ": the certificate is for another host name: the certificate has expired or is not yet valid"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, 0, "", ": the certificate has been revoked"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, 0, "C:\\ca.pem", ": the certificate is for another host name"},
      {ERROR_WINHTTP_CANNOT_CONNECT, 0, "C:\\ca.pem", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(tls_failure_causes(c.error, c.flags, {"https://service.example", c.ca_file}), c.expected);
  }
}

TEST_F(WinHttpTransport, BodiesArriveWholeWithinTheLimitOrFailWithTheReadError) {
  // With the default limit, a 3,000,000-byte reply is read in full.
  auto large = api_request(http(), {HttpMethod::Get, "/large?bytes=3000000", "t", std::nullopt});
  ASSERT_TRUE(large.ok()) << large.error();
  EXPECT_EQ(large->size(), 3000000u);

  ServiceSettings limited = http();
  // At a limit of 10000, exactly 10000 bytes is accepted and 10001 is refused. This holds both for
  // a reply with a stated length (/large) and for a chunked one.
  limited.max_reply_bytes = 10000;
  for (const char* route : {"/large", "/chunked"}) {
    SCOPED_TRACE(route);
    auto at_limit = api_request(limited, {HttpMethod::Get, route + std::string("?bytes=10000"), "t", std::nullopt});
    ASSERT_TRUE(at_limit.ok()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), 10000u);
    auto past = api_request(limited, {HttpMethod::Get, route + std::string("?bytes=10001"), "t", std::nullopt});
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "The service's reply is larger than 10000 bytes; it was not read.");
  }

  auto broken = api_request(http(), {HttpMethod::Get, "/break-off", "t", std::nullopt});
  ASSERT_FALSE(broken.ok());
  // A reply cut off mid-body fails with the read error itself, not with the "Tarnvelle API request
  // failed" status text.
  EXPECT_EQ(broken.error().find("Tarnvelle API"), std::string::npos) << broken.error();
}

}  // namespace
}  // namespace tarnvelle
