// The HTTP layer under hostile or careless clients: framing that could smuggle a second
// request, pipelining, unknown methods, Range, oversized and chunked bodies, slow and idle
// connections, and the limits that bound them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "reference_server/http/framing.h"
#include "reference_server/tests/raw_client.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

using std::chrono::milliseconds;

// A minimal sound request, used to test pipelining and kept-alive connections.
const char* const kHealth = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";

// Builds one chunk: size in hex, CRLF, the data, CRLF. For example, chunk(65536) is "10000\r\n",
// then 65536 fill bytes, then "\r\n".
std::string chunk(std::size_t size, char fill = 'a') {
  char head[32];
  std::snprintf(head, sizeof head, "%zx\r\n", size);
  return head + std::string(size, fill) + "\r\n";
}

// Calls framing_fault directly: a head counts as sound only when it returns no value.
TEST(Framing, OnlyOneUnambiguousBodyLengthPasses) {
  struct Case {
    const char* name;
    HeaderList headers;
    bool sound;
  };
  // Header names are compared without regard to case, as "content-length" shows, and so is the
  // coding. Two lengths fail even when equal. Only "chunked" alone passes as a coding. A tab in a
  // value passes, while CR, LF, NUL and DEL do not.
  const std::vector<Case> cases = {
      {"plain length", {{"Content-Length", "12"}}, true},
      {"chunked", {{"Transfer-Encoding", "Chunked"}}, true},
      {"no body", {{"Host", "x"}}, true},
      {"two lengths", {{"Content-Length", "2"}, {"content-length", "3"}}, false},
      {"two equal lengths", {{"Content-Length", "2"}, {"Content-Length", "2"}}, false},
      {"signed length", {{"Content-Length", "+2"}}, false},
      {"length with a space", {{"Content-Length", "2 3"}}, false},
      {"length and chunked", {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, false},
      {"space before the colon", {{"Transfer-Encoding ", "chunked"}}, false},
      {"other coding", {{"Transfer-Encoding", "gzip, chunked"}}, false},
      {"two codings", {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, false},
      {"tab in a value", {{"User-Agent", "a\tb"}}, true},
      {"bare CR in a value", {{"X-A", "b\rContent-Length: 5"}}, false},
      {"line feed in a value", {{"X-A", "b\n Content-Length: 5"}}, false},
      {"NUL in a value", {{"X-A", std::string("b\0c", 3)}}, false},
      {"DEL in a value", {{"X-A", "b\x7f"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!framing_fault("HTTP/1.1", c.headers).has_value(), c.sound) << c.name;
  }
  // An HTTP/1.0 request may not use chunked coding at all.
  EXPECT_TRUE(framing_fault("HTTP/1.0", {{"Transfer-Encoding", "chunked"}}).has_value());
}

TEST(HttpLayer, AmbiguousFramingIsRefusedAndNothingIsSmuggled) {
  TestServer server;
  const int port = port_of(server.base_url());
  // Each body hides a second request that a server reading the other length would answer.
  const std::string smuggled = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";
  // For example, in "two lengths" a reader taking 2 bytes would then parse the smuggled request,
  // while one taking the longer length would swallow it.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"two lengths", "Content-Length: 2\r\nContent-Length: " + std::to_string(2 + smuggled.size()) +
                          "\r\n\r\n{}" + smuggled},
      {"length and chunked", "Content-Length: " + std::to_string(5 + smuggled.size()) +
                                 "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"space before the colon", "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"signed length", "Content-Length: +2\r\n\r\n{}" + smuggled},
  };
  for (const auto& [name, rest] : cases) {
    // Each case gets a fresh connection, so one refusal cannot affect the next.
    RawClient raw(port);
    ASSERT_TRUE(raw.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\n" + rest)) << name;
    const std::string replies = raw.read();
    // One refusal (the library words its own for a signed length), nothing else answered.
    const std::vector<int> codes = statuses(replies);
    ASSERT_FALSE(codes.empty()) << name;
    for (int code : codes) EXPECT_EQ(code, 400) << name << "\n" << replies;
  }
}

TEST(HttpLayer, LineEndsInsideAHeadAreRefusedWithOneJsonReply) {
  TestServer server;
  const int port = port_of(server.base_url());
  const std::string body = std::string(R"({"email":"smuggle@example.com","code_challenge":")") + kChallenge + R"("})";
  const std::string smuggled = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";
  const std::string length = std::to_string(body.size());
  // Each hides the body's length where one reader sees it and another does not.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"folded onto the next line", "X-A: b\r\n Content-Length: " + length + "\r\n"},
      {"folded with a tab", "X-A: b\r\n\tContent-Length: " + length + "\r\n"},
      {"after a bare CR", "X-A: b\rContent-Length: " + length + "\r\n"},
  };
  for (const auto& [name, head] : cases) {
    RawClient raw(port, "127.0.0.2");
    ASSERT_TRUE(raw.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\n" + head + "\r\n" + body + smuggled))
        << name;
    const std::string replies = raw.read();
    // Exactly one reply: neither the body nor the smuggled request may be answered.
    EXPECT_EQ(statuses(replies), std::vector<int>{400}) << name << "\n" << replies;
    EXPECT_NE(replies.find("Content-Type: application/json"), std::string::npos) << name << "\n" << replies;
  }
  EXPECT_TRUE(server.mailer().messages().empty());
}

// The last reply of a stream: one JSON error, and the connection closes after it.
void expect_json_refusal(const std::string& replies, int status, const std::string& name) {
  // The final reply is taken from the last "HTTP/1.1 " in the stream.
  const std::size_t last = replies.rfind("HTTP/1.1 ");
  ASSERT_NE(last, std::string::npos) << name;
  const std::string refusal = replies.substr(last);
  EXPECT_EQ(first_status(refusal), status) << name << "\n" << replies;
  EXPECT_NE(refusal.find("Content-Type: application/json"), std::string::npos) << name << "\n" << replies;
  EXPECT_NE(refusal.find("Connection: close"), std::string::npos) << name << "\n" << replies;
  const std::size_t body = refusal.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos) << name;
  // The ten characters right after the blank line must open a JSON error object.
  EXPECT_EQ(refusal.substr(body + 4, 10), R"({"error":")") << name << "\n" << replies;
  EXPECT_EQ(refusal.back(), '}') << name << "\n" << replies;
}

TEST(HttpLayer, HeadsThatReadersCouldSplitDifferentlyGetOneJsonRefusalAndAClose) {
  TestServer server;
  const int port = port_of(server.base_url());
  // A sign-in start whose body, read as a request of its own, would send mail.
  const std::string body = std::string(R"({"email":"smuggle@example.com","code_challenge":")") + kChallenge + R"("})";
  const std::string length = std::to_string(body.size());
  const std::string post = "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string smuggled = post + "Content-Length: " + length + "\r\n\r\n" + body;
  struct Case {
    const char* name;
    std::string request;
    // Most refusals are 400; only the unknown version (505) and the oversized head (431) differ.
    int status = 400;
  };
  // "past 64 bits" is 2^64, one more than the largest 64-bit value. "a head past the cap" carries
  // a 20000-byte header.
  const std::vector<Case> cases = {
      {"length folded onto the next line", post + "X-A: b\r\n Content-Length: " + length + "\r\n\r\n" + smuggled},
      {"length after a bare CR", post + "X-A: b\rContent-Length: " + length + "\r\n\r\n" + smuggled},
      {"bare LF line ends", "POST /v1/auth/email/start HTTP/1.1\nHost: t\nContent-Length: " + length + "\n\n" + body},
      {"bare LF ending one header", post + "Content-Length: " + length + "\n\r\n" + smuggled},
      {"NUL in a value", post + std::string("X-A: b\0c\r\n", 10) + "Content-Length: 0\r\n\r\n" + smuggled},
      {"bare CR in a value", "GET /v1/health HTTP/1.1\r\nHost: t\r\nX-A: b\rc\r\n\r\n"},
      {"a line without a colon", "GET /v1/health HTTP/1.1\r\nHost: t\r\nX-A\r\n\r\n"},
      {"space before the colon", post + "Content-Length : " + length + "\r\n\r\n" + smuggled},
      {"no Host", "GET /v1/health HTTP/1.1\r\nX-A: b\r\n\r\n"},
      {"another version", "GET /v1/health HTTP/2.0\r\nHost: t\r\n\r\n", 505},
      {"a chunk size that is no number", chunked + "zz\r\n" + smuggled},
      {"a chunk size with a sign", chunked + "+5\r\n{}{}{\r\n0\r\n\r\n" + smuggled},
      {"a chunk size past 64 bits", chunked + "10000000000000000\r\n" + smuggled},
      {"a chunk longer than its size", chunked + "2\r\n{}}\r\n0\r\n\r\n" + smuggled},
      {"a chunk size ended by a bare LF", chunked + "2\n{}\r\n0\r\n\r\n" + smuggled},
      {"a head past the cap", "GET /v1/health HTTP/1.1\r\nHost: t\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
       431},
  };
  // Each as the first request of a connection, after a sound request in the same send,
  // and after the reply to a sound request on the kept-alive connection.
  enum class Place { first, pipelined, kept_alive };
  // The 16 cases run in three places, 48 runs in all, each on its own connection.
  for (const Place place : {Place::first, Place::pipelined, Place::kept_alive}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + " (" +
                               (place == Place::first ? "first" : place == Place::pipelined ? "pipelined" : "kept alive") +
                               ")";
      RawClient raw(port, "127.0.0.2");
      std::string replies;
      if (place == Place::kept_alive) {
        ASSERT_TRUE(raw.send(kHealth)) << name;
        // read_reply takes one reply and the refusal is appended after it, so statuses sees both.
        replies = raw.read_reply();
        ASSERT_EQ(first_status(replies), 200) << name;
      }
      ASSERT_TRUE(raw.send((place == Place::pipelined ? std::string(kHealth) : "") + c.request)) << name;
      replies += raw.read();
      // When a sound request comes first, its 200 must come before the refusal.
      const std::vector<int> expected =
          place == Place::first ? std::vector<int>{c.status} : std::vector<int>{200, c.status};
      EXPECT_EQ(statuses(replies), expected) << name << "\n" << replies;
      expect_json_refusal(replies, c.status, name);
      // The server must close the connection within a second of the refusal.
      EXPECT_TRUE(raw.closed_within(milliseconds(1000))) << name;
    }
  }
  EXPECT_TRUE(server.mailer().messages().empty());
}

TEST(HttpLayer, SoundKeptAliveStreamsStillWork) {
  TestServer server;
  const int port = port_of(server.base_url());
  const std::string body = std::string(R"({"email":"kept@example.com","code_challenge":")") + kChallenge + R"("})";
  const std::string post = "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
  // A declared body and a request after it, in one send.
  {
    RawClient raw(port);
    // A declared body followed by a second request in the same send: both must be answered and the
    // connection kept open.
    ASSERT_TRUE(raw.send(post + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + kHealth));
    const std::string replies = raw.read(milliseconds(500));
    EXPECT_EQ(statuses(replies), (std::vector<int>{200, 200})) << replies;
    // Still open after 100 ms means the connection was kept alive.
    EXPECT_FALSE(raw.closed_within(milliseconds(100)));
  }
  // A chunked body in odd pieces, with an extension and a trailer, then the next request
  // on the same connection.
  {
    RawClient raw(port);
    const std::string other = std::string(R"({"email":"chunked@example.com","code_challenge":")") + kChallenge + R"("})";
    std::string request = post + "Transfer-Encoding: chunked\r\n\r\n";
    // Pieces of 7 bytes, each with the extension ";n=1". For example, a full piece gets the head
    // "7;n=1\r\n", and the last piece may be shorter.
    for (std::size_t at = 0; at < other.size(); at += 7) {
      const std::string piece = other.substr(at, 7);
      char head[32];
      std::snprintf(head, sizeof head, "%zx;n=1\r\n", piece.size());
      request += head + piece + "\r\n";
    }
    // The zero-size chunk, one trailer field, then the blank line that ends the request.
    request += "0\r\nX-Sum: 1\r\n\r\n";
    // Sent a few bytes at a time, so the guard sees every boundary fall mid-piece.
    for (std::size_t at = 0; at < request.size(); at += 5) ASSERT_TRUE(raw.send(request.substr(at, 5)));
    EXPECT_EQ(first_status(raw.read_reply()), 200);
    ASSERT_TRUE(raw.send(kHealth));
    EXPECT_EQ(first_status(raw.read_reply()), 200);
  }
  // Two mails, one for each sign-in start in this test.
  EXPECT_EQ(server.mailer().messages().size(), 2u);
}

TEST(HttpLayer, PipelinedRequestsAreAllAnswered) {
  TestServer server;
  RawClient raw(port_of(server.base_url()));
  ASSERT_TRUE(raw.send(std::string(kHealth) + kHealth +
                       "GET /v1/health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
  const std::string replies = raw.read();
  EXPECT_EQ(count_replies(replies), 3) << replies;
}

TEST(HttpLayer, UnknownMethodsWithBodiesGetA405) {
  TestServer server;
  RawClient raw(port_of(server.base_url()));
  // PATCH with a body must get a 405 that still lists the allowed methods, and a JSON error.
  ASSERT_TRUE(raw.send("PATCH /v1/portfolio HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\n{}"));
  const std::string reply = raw.read();
  EXPECT_EQ(first_status(reply), 405) << reply;
  EXPECT_NE(reply.find("Allow: GET, PUT"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"({"error":"This method is not allowed here."})"), std::string::npos) << reply;
}

TEST(HttpLayer, ApiRepliesIgnoreRange) {
  TestServer server;
  auto http = server.client();
  auto auth = bearer(server.sign_in("range@example.com"));
  auto whole = http.Get("/v1/portfolio", auth);
  ASSERT_EQ(whole->status, 200);
  std::string ranges = "bytes=0-";
  // "bytes=0-" plus 500 more ",0-" makes 501 overlapping ranges; the reply must still be the whole
  // body.
  for (int i = 0; i < 500; ++i) ranges += ",0-";
  // emplace adds Range next to the Authorization header already in auth.
  auth.emplace("Range", ranges);
  auto ranged = http.Get("/v1/portfolio", auth);
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 200);
  EXPECT_EQ(ranged->body, whole->body);
  EXPECT_FALSE(ranged->has_header("Content-Range"));
}

TEST(HttpLayer, OversizedBodiesAreRefusedBeforeTheyAreStored) {
  TestServer server(64 * 1024);
  const int port = port_of(server.base_url());
  const std::string token = server.sign_in("big@example.com");

  // A declared length past the limit is refused from the head alone; the body is never sent.
  {
    RawClient raw(port);
    // 16777216 bytes is 16 MiB. No body follows, so the 413 has to come from the head alone.
    ASSERT_TRUE(raw.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Length: 16777216\r\n\r\n"));
    EXPECT_EQ(first_status(raw.read()), 413);
  }
  // Endpoints without sign-in take a few KiB only, whatever --max-body says.
  {
    RawClient raw(port);
    // 20000 bytes is refused on the sign-in endpoint.
    ASSERT_TRUE(raw.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Length: 20000\r\n\r\n"));
    EXPECT_EQ(first_status(raw.read()), 413);
  }
  // Without a valid token the body of a signed-in endpoint is not read either.
  {
    RawClient raw(port);
    // There is no Authorization header, so the 401 comes before any body is read.
    ASSERT_TRUE(raw.send("PUT /v1/portfolio HTTP/1.1\r\nHost: t\r\nContent-Length: 60000\r\n\r\n"));
    EXPECT_EQ(first_status(raw.read()), 401);
  }
  // Chunked bodies are counted as they arrive: the sign-in endpoint refuses 4 MiB, and a
  // save past --max-body is refused and stores nothing.
  {
    RawClient raw(port);
    std::string request = "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 64 chunks of 65536 bytes make 4 MiB.
    for (int i = 0; i < 64; ++i) request += chunk(65536);
    ASSERT_TRUE(raw.send(request + "0\r\n\r\n"));
    const std::string reply = raw.read();
    EXPECT_EQ(first_status(reply), 413) << reply.substr(0, 300);
    EXPECT_NE(reply.find(R"({"error":"The request is too large."})"), std::string::npos);
  }
  auto http = server.client();
  // A one-holding save is stored first, so the refused save that follows can be shown not to
  // replace it.
  const std::string kept =
      R"({"holdings":[{"id":"h1","market":"US","sector":"Information Technology","code":"AAPL",)"
      R"("broker":"B","average_price":8,"quantity":1,"current_price":10}],"cash_balances":[],)"
      R"("snapshot_source":"desktop-linux"})";
  ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), kept, "application/json")->status, 200);
  {
    RawClient raw(port);
    // The body is over 100000 bytes and is sent in 4096-byte chunks, whose size head "1000\r\n"
    // fits in 16 bytes.
    const std::string body = R"({"holdings":[],"cash_balances":[],"snapshot_source":")" +
                             std::string(100000, 'x') + "\"}";
    std::string request = "PUT /v1/portfolio HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token +
                          "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      const std::string piece = body.substr(at, 4096);
      char head[16];
      std::snprintf(head, sizeof head, "%zx\r\n", piece.size());
      request += head + piece + "\r\n";
    }
    ASSERT_TRUE(raw.send(request + "0\r\n\r\n"));
    EXPECT_EQ(first_status(raw.read()), 413);
  }
  auto read = http.Get("/v1/portfolio", bearer(token));
  ASSERT_EQ(read->status, 200);
  simdjson::dom::parser parser;
  // Still one holding: the refused save, which had none, stored nothing.
  EXPECT_EQ(parse(parser, read->body)["holdings"].get_array().size(), 1u);
}

TEST(HttpLayer, SlowAndIdleClientsDoNotHoldUpOthers) {
  TestServer server;  // eight request threads
  const int port = port_of(server.base_url());
  // Twice as many clients as threads: bodies that trickle in, and idle kept-alive sockets.
  std::vector<std::unique_ptr<RawClient>> held;
  // Each pass adds a slow client that declared 1000 bytes but sent one, and an idle client left
  // open after one answered request.
  for (int i = 0; i < 16; ++i) {
    auto slow = std::make_unique<RawClient>(port);
    ASSERT_TRUE(slow->send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n{"));
    held.push_back(std::move(slow));
    auto idle = std::make_unique<RawClient>(port);
    ASSERT_TRUE(idle->send(kHealth));
    EXPECT_EQ(first_status(idle->read_reply()), 200);
    held.push_back(std::move(idle));
  }
  for (int round = 0; round < 3; ++round) {
    // Even indices hold the slow clients. Each round sends them one more byte, so their bodies
    // keep trickling while health must still be answered.
    for (int i = 0; i < 16; i += 2) ASSERT_TRUE(held[i]->send(" "));
    auto http = server.client();
    http.set_read_timeout(5, 0);
    auto health = http.Get("/v1/health");
    ASSERT_TRUE(health) << "round " << round;
    EXPECT_EQ(health->status, 200);
  }
}

// A second face on the same service, with small limits to reach.
class Limited : public ::testing::Test {
 protected:
  // A second HttpServer over server_'s API with the given settings. The port is forced to 0, and
  // port_ is valid only after start.
  void start(HttpSettings settings) {
    settings.port = 0;
    http_ = std::make_unique<HttpServer>(server_.api(), settings);
    auto started = http_->start_background();
    ASSERT_TRUE(started) << started.error();
    port_ = http_->port();
  }
  TestServer server_;
  std::unique_ptr<HttpServer> http_;
  int port_ = 0;
};

TEST_F(Limited, ABodyTricklingPastTheDeadlineIsCut) {
  HttpSettings settings;
  // A one-second deadline. The client then sends a byte every 100 ms for up to 4 s, and counts the
  // body cut once a send fails or the socket is closed.
  settings.body_deadline_seconds = 1;
  start(settings);
  RawClient slow(port_);
  ASSERT_TRUE(slow.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{"));
  bool cut = false;
  for (int i = 0; i < 40 && !cut; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    cut = !slow.send(" ") || slow.closed_within(milliseconds(1));
  }
  EXPECT_TRUE(cut);
}

TEST_F(Limited, IdleConnectionsAreClosed) {
  HttpSettings settings;
  // With a one-second idle limit, the kept-alive socket must be closed within 5 s.
  settings.idle_timeout_seconds = 1;
  start(settings);
  RawClient idle(port_);
  ASSERT_TRUE(idle.send(kHealth));
  EXPECT_EQ(first_status(idle.read_reply()), 200);
  EXPECT_TRUE(idle.closed_within(milliseconds(5000)));
}

TEST_F(Limited, BodiesPastTheSharedMemoryBudgetAreAskedToWait) {
  HttpSettings settings;
  // A 200000-byte body is under the 1 MiB body limit but over the 100 KiB memory budget. It must
  // get 503 with Retry-After: 1, not 413.
  settings.max_body_bytes = 1024 * 1024;
  settings.max_body_memory_bytes = 100 * 1024;
  start(settings);
  const std::string token = server_.sign_in("budget@example.com");
  RawClient raw(port_);
  ASSERT_TRUE(raw.send("PUT /v1/portfolio HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token +
                       "\r\nContent-Length: 200000\r\n\r\n"));
  const std::string reply = raw.read();
  EXPECT_EQ(first_status(reply), 503) << reply;
  EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos) << reply;
}

TEST_F(Limited, HeadsTricklingInAreCutAndNewClientsStillGetIn) {
  HttpSettings settings;
  settings.head_deadline_seconds = 1;
  settings.max_connections = 40;
  settings.max_connections_per_client = 8;
  start(settings);
  // Six addresses each fill their share with heads that gain a header line now and then:
  // more than the table holds.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int address = 2; address <= 7; ++address) {
    for (int i = 0; i < 8; ++i) {
      auto client = std::make_unique<RawClient>(port_, "127.0.0." + std::to_string(address));
      if (client->connected() && client->send("GET /v1/health HTTP/1.1\r\nHost: t\r\n")) {
        slow.push_back(std::move(client));
      }
    }
  }
  ASSERT_GE(slow.size(), 40u);
  auto trickle = [&] {
    for (auto& client : slow) client->send("X-Slow: 1\r\n");
  };
  trickle();
  // A client that sends its request whole is answered meanwhile.
  RawClient fresh(port_, "127.0.0.9");
  ASSERT_TRUE(fresh.connected());
  ASSERT_TRUE(fresh.send(kHealth));
  const std::string reply = fresh.read_reply(milliseconds(5000));
  EXPECT_EQ(first_status(reply), 200) << reply;
  // However often lines come, no head outlives the deadline by much.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  std::size_t open = slow.size();
  while (open > 0 && std::chrono::steady_clock::now() < until) {
    trickle();
    std::this_thread::sleep_for(milliseconds(250));
    open = 0;
    for (auto& client : slow) open += client->closed_within(milliseconds(1)) ? 0 : 1;
  }
  EXPECT_EQ(open, 0u);
}

TEST_F(Limited, OneAccountCannotHoldTheBodyBudgetAndTricklingBodiesAreCut) {
  HttpSettings settings;
  settings.max_body_bytes = 1024 * 1024;
  settings.max_body_memory_bytes = 4 * 1024 * 1024;
  settings.max_body_memory_per_account = 2 * 1024 * 1024;
  // Totals are 4 MiB shared, 2 MiB per account, 3 MiB per client and 1 MiB per body. After a
  // one-second grace, bodies must arrive at 1024 bytes per second or more.
  settings.max_body_memory_per_client = 3 * 1024 * 1024;
  settings.body_grace_seconds = 1;
  settings.min_body_bytes_per_second = 1024;
  start(settings);
  const std::string hog = server_.sign_in("hog@example.com");
  const std::string other = server_.sign_in("other@example.com");
  auto put_head = [](const std::string& token, std::size_t length) {
    return "PUT /v1/portfolio HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // One account declares four whole bodies (the shared budget) and sends a byte of each.
  std::vector<std::unique_ptr<RawClient>> held;
  std::vector<int> refused;
  // One account from one address declares four 1 MiB bodies. Two fill its 2 MiB share, so the
  // third and fourth get 503. A read that stays empty for 300 ms means the body is still held.
  for (int i = 0; i < 4; ++i) {
    auto client = std::make_unique<RawClient>(port_, "127.0.0.2");
    ASSERT_TRUE(client->send(put_head(hog, 1024 * 1024) + "{"));
    const std::string early = client->read(milliseconds(300));
    if (!early.empty()) refused.push_back(first_status(early));
    held.push_back(std::move(client));
  }
  // Past its own share the account is asked to wait.
  EXPECT_EQ(refused, (std::vector<int>{503, 503}));

  // Another account's save and a sign-in start from elsewhere still go through.
  const std::string body = R"({"holdings":[],"cash_balances":[],"snapshot_source":"desktop-linux"})";
  // A different account and address, so the hog's use must not block this save.
  RawClient save(port_, "127.0.0.3");
  ASSERT_TRUE(save.send(put_head(other, body.size()) + body));
  const std::string saved = save.read_reply();
  EXPECT_EQ(first_status(saved), 200) << saved;
  const std::string start = std::string(R"({"email":"new@example.com","code_challenge":")") + kChallenge + R"("})";
  RawClient anonymous(port_, "127.0.0.4");
  ASSERT_TRUE(anonymous.send("POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + std::to_string(start.size()) + "\r\n\r\n" + start));
  const std::string started = anonymous.read_reply();
  EXPECT_EQ(first_status(started), 200) << started;

  // The bodies that trickle in below the least rate are cut once the grace is over.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(held[i]->closed_within(milliseconds(5000))) << i;
}

TEST_F(Limited, OneAddressGetsItsShareOfConnections) {
  HttpSettings settings;
  // One address may hold four connections. The four kept-alive ones fill that share, so a fifth
  // from the same address must be closed within 3 s.
  settings.max_connections_per_client = 4;
  start(settings);
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(held.back()->send(kHealth));
    EXPECT_EQ(first_status(held.back()->read_reply()), 200);
  }
  RawClient fifth(port_);
  fifth.send(kHealth);
  EXPECT_TRUE(fifth.closed_within(milliseconds(3000)));
}

}  // namespace
}  // namespace tarnvelle::server::testing
