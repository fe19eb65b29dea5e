#pragma once
// Reusable per-thread JSON parsers keep their buffers between requests; after a large
// document those buffers are given back, so one big body does not hold its memory for
// the life of the thread. Declare right after the parser it watches.

#include <simdjson.h>

#include <cstddef>

namespace tarnvelle::server {

// Documents up to this size keep their parser's buffers for the next request.
inline constexpr std::size_t kKeptParserCapacity = 1024 * 1024;

class ParserRelease {
 public:
  explicit ParserRelease(simdjson::dom::parser& parser) : parser_(parser) {}
  ~ParserRelease() {
    if (parser_.capacity() > kKeptParserCapacity) parser_ = simdjson::dom::parser();
  }
  ParserRelease(const ParserRelease&) = delete;
  ParserRelease& operator=(const ParserRelease&) = delete;

 private:
  simdjson::dom::parser& parser_;
};

}  // namespace tarnvelle::server
