// A portfolio save's body: whatever is accepted must store in a form that reads back to the
// same rows, and its reply must be JSON the app can read.
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_reader.h"
#include "analytics/records.h"
#include "reference_server/portfolio/portfolio_json.h"

using namespace tarnvelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static simdjson::dom::parser parser;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto root = json::parse(parser, text);
  if (!root) return 0;
  auto read = read_portfolio_payload(*root);
  if (!read) return 0;
  PerformanceHistoryPayload payload{std::move(read->holdings), std::move(read->cash_balances)};
  server::assign_missing_ids(payload);
  const std::string stored = server::stored_payload_text(payload);
  auto back = server::read_stored_payload(stored);
  if (!back) {
    std::fprintf(stderr, "stored form unreadable: %s\n%s\n", back.error().c_str(), stored.c_str());
    std::abort();
  }
  if (const std::string again = server::stored_payload_text(*back); again != stored) {
    std::fprintf(stderr, "stored form changed on reading back:\n%s\n%s\n", stored.c_str(), again.c_str());
    std::abort();
  }
  const std::string reply = server::portfolio_reply_text(payload, 1);
  // Read as the app reads replies (integers beyond 64 bits, which the writer may give for
  // large doubles, count as the nearest double there).
  static simdjson::dom::parser reply_parser;
  if (auto parsed = json::parse(reply_parser, reply); !parsed) {
    std::fprintf(stderr, "the reply is not JSON (%s):\n%s\n", parsed.error().c_str(), reply.c_str());
    std::abort();
  }
  return 0;
}
