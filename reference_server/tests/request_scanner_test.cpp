// The request stream scanner: where the first byte that breaks a client's framing lies, and
// that it lies there however the stream is cut into pieces.
#include "reference_server/http/request_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnvelle::server {
namespace {

// One whole minimal request, used as the sound tail or head of many streams.
const std::string kGet = "GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n";

// Feeds the stream whole, and again one byte at a time; both must agree.
struct Outcome {
  // Bytes accepted before the first refused byte; when there is no fault, this is the whole
  // stream.
  std::size_t sound = 0;
  int status = 0;  // 0: no fault
};

Outcome scan_whole(const std::string& stream) {
  RequestScanner scanner;
  const auto verdict = scanner.feed(stream);
  return {verdict.sound, verdict.fault ? verdict.fault->status : 0};
}

// The verdict's sound count is taken relative to the piece just fed, so the offset is added. For
// example, a fault on the byte at 14 gives 14 + 0.
Outcome scan_bytewise(const std::string& stream) {
  RequestScanner scanner;
  for (std::size_t at = 0; at < stream.size(); ++at) {
    const auto verdict = scanner.feed(std::string_view(stream).substr(at, 1));
    if (verdict.fault) return {at + verdict.sound, verdict.fault->status};
  }
  // No byte was refused, so the whole stream is sound.
  return {stream.size(), 0};
}

// Every case must pass both whole and byte by byte, with no fault and every byte sound. The body
// that reads like a request shows that Content-Length makes the scanner skip those bytes as body
// instead of reading them as a request.
TEST(RequestScanner, SoundStreamsPassWhole) {
  const std::string body_like_request = "GET /v1/portfolio HTTP/1.1\r\nHost: t\r\n\r\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"one request", kGet},
      {"pipelined", kGet + kGet + kGet},
      {"empty lines before a request", "\r\n\r\n" + kGet},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n"},
      {"a body that reads like a request", "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                                               std::to_string(body_like_request.size()) + "\r\n\r\n" +
                                               body_like_request + kGet},
      {"a body with any bytes",
       "PUT /x HTTP/1.1\r\nHost: t\r\nContent-Length: 6\r\n\r\n" + std::string("\0\n\r\x7f\xff ", 6) + kGet},
      {"spaces around the length", "POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: \t 2 \r\n\r\n{}" + kGet},
      {"a length of zero", "POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n" + kGet},
      {"chunked with an extension and trailers", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: Chunked\r\n\r\n"
                                                 "2;name=\"v\"\r\n{}\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n" +
                                                     kGet},
      {"chunk sizes with leading zeros", "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                                         "0002\r\n{}\r\n000\r\n\r\n" + kGet},
      {"tabs and UTF-8 in values", "GET / HTTP/1.1\r\nHost: t\r\nUser-Agent: a\tb \xc3\xa9\r\nX-Empty:\r\n\r\n"},
      {"a long but allowed head", "GET / HTTP/1.1\r\nHost: t\r\nX-Long: " + std::string(15000, 'a') + "\r\n\r\n"},
      {"an absolute target with a query", "GET http://t/v1/health?a=%20b HTTP/1.1\r\nHost: t\r\n\r\n"},
  };
  for (const auto& [name, stream] : cases) {
    for (const Outcome& outcome : {scan_whole(stream), scan_bytewise(stream)}) {
      EXPECT_EQ(outcome.status, 0) << name;
      EXPECT_EQ(outcome.sound, stream.size()) << name;
    }
  }
}

// A scanner starts between requests, is inside one while a 2-byte body still has a byte to come,
// and is between requests again once the byte arrives.
TEST(RequestScanner, BetweenRequestsOnlyAfterAWholeRequest) {
  RequestScanner scanner;
  EXPECT_TRUE(scanner.between_requests());
  scanner.feed("POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\n{");
  EXPECT_FALSE(scanner.between_requests());
  scanner.feed("}");
  EXPECT_TRUE(scanner.between_requests());
}

// Each case splits a stream into a sound part and a rest whose first byte is refused, with 400
// unless another status is given.
TEST(RequestScanner, TheFirstByteThatBreaksTheFramingIsFound) {
  struct Case {
    const char* name;
    std::string sound;  // passes
    std::string rest;   // its first byte is refused
    int status = 400;
  };
  const std::string post = "POST /v1/auth/email/start HTTP/1.1\r\nHost: t\r\n";
  const std::string chunked = "POST /x HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Grows in CRLF pairs to at least kMostHeadBytes, so blank lines before a request count toward
  // the head cap, and the one more pair in rest goes past it with 431.
  std::string empty_lines;
  while (empty_lines.size() < RequestScanner::kMostHeadBytes) empty_lines += "\r\n";
  // Two cases hinge on counts. The long head's prefix is 33 bytes (16 + 9 + 8), so kMostHeadBytes
  // - 33 letters fill the cap exactly and the next "a" is refused. The chunk size 1000000000000000
  // in hex is 2^60, and one more hex digit would make it 2^64, past 64 bits.
  const std::vector<Case> cases = {
      // Line ends and control bytes in the head.
      {"bare LF after the request line", "GET / HTTP/1.1", "\nHost: t\n\n"},
      {"bare LF after a header", "GET / HTTP/1.1\r\nHost: t", "\n\r\n"},
      {"bare LF ending the head", "GET / HTTP/1.1\r\nHost: t\r\n", "\n"},
      {"bare LF before a request", "", "\nGET / HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"bare CR hiding a length", post + "X-A: b\r", "Content-Length: 5\r\n\r\nhello"},
      {"bare CR ending the head", post + "\r", "X"},
      {"NUL in a value", "GET / HTTP/1.1\r\nHost: t\r\nX-A: b", std::string("\0c\r\n\r\n", 6)},
      {"escape in a value", "GET / HTTP/1.1\r\nHost: t\r\nX-A: b", "\x1b\r\n\r\n"},
      {"DEL in a value", "GET / HTTP/1.1\r\nHost: t\r\nX-A: b", "\x7f\r\n\r\n"},
      // Header lines that readers split differently.
      {"length folded onto the next line", post + "X-A: b\r\n", " Content-Length: 5\r\n\r\nhello"},
      {"folded with a tab", post + "X-A: b\r\n", "\tContent-Length: 5\r\n\r\nhello"},
      {"a line without a colon", "GET / HTTP/1.1\r\nHost: t\r\nX-A", "\r\n\r\n"},
      {"space before the colon", post + "Transfer-Encoding", " : chunked\r\n\r\n0\r\n\r\n"},
      {"an empty name", "GET / HTTP/1.1\r\nHost: t\r\n", ": b\r\n\r\n"},
      {"a name with a slash", "GET / HTTP/1.1\r\nHost: t\r\nX", "/A: b\r\n\r\n"},
      // The request line.
      {"two spaces", "GET ", " / HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"a space in the target", "GET /a b", " HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"no version", "GET /", "\r\n\r\n"},
      {"a control byte in the target", "GET /a", "\x01 HTTP/1.1\r\nHost: t\r\n\r\n"},
      {"another version", "GET / HTTP/2.0", "\r\nHost: t\r\n\r\n", 505},
      {"a version too long", "GET / HTTP/1.1", "1\r\nHost: t\r\n\r\n"},
      // The body length.
      {"two lengths", post + "Content-Length: 2\r\nContent-Length: 2\r", "\n\r\n{}"},
      {"a signed length", post + "Content-Length: +2\r", "\n\r\n{}"},
      {"an empty length", post + "Content-Length: \r", "\n\r\n"},
      {"a length with inner space", post + "Content-Length: 2 3\r", "\n\r\n"},
      {"length and chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r", "\n\r\n0\r\n\r\n"},
      {"chunked and length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r", "\n\r\n0\r\n\r\n"},
      {"another coding", post + "Transfer-Encoding: gzip, chunked\r", "\n\r\n"},
      {"chunked then another", post + "Transfer-Encoding: chunked, gzip\r", "\n\r\n"},
      {"two codings", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r", "\n\r\n"},
      {"chunked in HTTP/1.0", "POST /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r", "\n0\r\n\r\n"},
      {"no Host", "GET / HTTP/1.1\r\nX-A: b\r\n\r", "\n"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r", "\n\r\n"},
      // Chunked bodies.
      {"a size that is no number", chunked, "zz\r\n"},
      {"a negative size", chunked, "-1\r\n"},
      {"space before a size", chunked, " 5\r\nhello\r\n0\r\n\r\n"},
      {"space after a size", chunked + "5", " \r\nhello\r\n0\r\n\r\n"},
      {"an empty size", chunked, "\r\n"},
      {"a size past 64 bits", chunked + "1000000000000000", "0\r\n"},
      {"a bare LF after a size", chunked + "5", "\nhello\r\n0\r\n\r\n"},
      {"data longer than its size", chunked + "5\r\nhello", "X\r\n0\r\n\r\n"},
      {"a bare LF after data", chunked + "5\r\nhello", "\n0\r\n\r\n"},
      {"a control byte in an extension", chunked + "5;a", "\x01\r\nhello\r\n"},
      {"a folded trailer", chunked + "0\r\nX-Sum: 1\r\n", " 2\r\n\r\n"},
      // Later requests of a connection are read as strictly as the first.
      {"a second request with a folded length", kGet + post + "X-A: b\r\n", " Content-Length: 5\r\n\r\nhello"},
      {"a request after a body", post + "Content-Length: 2\r\n\r\n{}GET / HTTP/1.1", "\nHost: t\n\n"},
      {"a request after a chunked body", chunked + "2\r\n{}\r\n0\r\n\r\nGET / HTTP/1.1\r\nHost: t\r\nX-A: b",
       std::string("\0\r\n\r\n", 5)},
      // Size.
      {"a head past the cap", "GET / HTTP/1.1\r\nHost: t\r\nX-Long: " +
                                  std::string(RequestScanner::kMostHeadBytes - 33, 'a'),
       "aaaa\r\n\r\n", 431},
      {"endless empty lines", empty_lines, "\r\n", 431},
  };
  // Both ways of feeding must refuse at the same byte with the same status.
  for (const auto& c : cases) {
    const std::string stream = c.sound + c.rest;
    for (const Outcome& outcome : {scan_whole(stream), scan_bytewise(stream)}) {
      EXPECT_EQ(outcome.status, c.status) << c.name;
      EXPECT_EQ(outcome.sound, c.sound.size()) << c.name;
    }
  }
}

// After a fault the scanner stays faulted: a later whole request has no sound bytes and is
// reported as a fault again.
TEST(RequestScanner, NothingPassesAfterAFault) {
  RequestScanner scanner;
  ASSERT_TRUE(scanner.feed("GET / HTTP/1.1\nHost: t\r\n\r\n").fault);
  const auto later = scanner.feed(kGet);
  EXPECT_EQ(later.sound, 0u);
  EXPECT_TRUE(later.fault);
}

}  // namespace
}  // namespace tarnvelle::server
