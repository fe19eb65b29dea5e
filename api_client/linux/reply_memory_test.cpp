// What reading a large reply costs in memory, measured in a process of its own
// (api_client_reply_memory_probe) against the loopback service: the peak resident size it
// reaches beyond what it had before the reply, as a multiple of the body's size. The body is
// held once; what comes on top is simdjson's document while the reply is checked (a copy of
// its strings, and tape and indexes for each value). The figures are printed; the size is
// 64 MiB unless TARNVELLE_REPLY_MEMORY_MIB says otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "api_client/linux/loopback_https_server.h"

namespace tarnvelle {
namespace {

using testing::LoopbackHttpsServer;
using testing::ScriptedReply;

std::size_t body_bytes() {
  const char* mib = std::getenv("TARNVELLE_REPLY_MEMORY_MIB");
  return (mib && std::atol(mib) > 0 ? static_cast<std::size_t>(std::atol(mib)) : 64u) << 20;
}

// An array of transaction-like records, as the service's longest replies are.
std::string records_of(std::size_t bytes) {
  std::string text = "[";
  text.reserve(bytes + 200);
  for (long n = 0; text.size() < bytes - 200; ++n) {
    if (n > 0) text += ',';
    text += R"({"id":)" + std::to_string(n) + R"(,"symbol":"ACME","market":"XNAS","kind":"buy","quantity":12.5,)"
            R"("price":187.25,"traded_at":"2024-03-01T14:30:00Z","note":"monthly saving plan"})";
  }
  text += ']';
  return text;
}

// One long string.
std::string long_string_of(std::size_t bytes) { return '"' + std::string(bytes - 2, 'x') + '"'; }

struct Figures {
  std::size_t body_bytes = 0;
  long baseline_kib = 0;
  long peak_kib = 0;
  double extra_per_body() const {
    return static_cast<double>(peak_kib - baseline_kib) * 1024.0 / static_cast<double>(body_bytes);
  }
};

std::optional<Figures> run_probe(const LoopbackHttpsServer& server, const std::string& path) {
  const std::string command = std::string(TARNVELLE_REPLY_MEMORY_PROBE) + " '" + server.base_url() + "' '" +
                              server.ca_file() + "' '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> probe(popen(command.c_str(), "r"), pclose);
  if (!probe) return std::nullopt;
  Figures figures;
  if (std::fscanf(probe.get(), "body_bytes=%zu baseline_kib=%ld peak_kib=%ld", &figures.body_bytes,
                  &figures.baseline_kib, &figures.peak_kib) != 3) {
    return std::nullopt;
  }
  return figures;
}

TEST(ReplyMemory, ALargeReplyIsHeldOnceWhileItIsRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator pads every block and holds freed ones back, so "
                  "peak memory says nothing about the reading here";
#endif
  LoopbackHttpsServer server;
  const auto records = std::make_shared<const std::string>(records_of(body_bytes()));
  const auto long_string = std::make_shared<const std::string>(long_string_of(body_bytes()));
  server.reply_with([&](const testing::ReceivedRequest& request) {
    if (request.target == "/records") return ScriptedReply{200, *records, "application/json", {}, false};
    if (request.target == "/records-chunked") return ScriptedReply{200, *records, "application/json", {}, false, true};
    if (request.target == "/string") return ScriptedReply{200, *long_string, "application/json", {}, false};
    return ScriptedReply{200, "{}", "application/json", {}, false};
  });
  struct Case {
    const char* path;
    double bound;  // the body once, simdjson's document, and room to spare
  };
  const Case cases[] = {
      {"/string", 2.5},  // the document holds the string again
      {"/records", 4.5},  // three times the body in the document: its strings, tape and indexes
      {"/records-chunked", 4.5},  // no length to reserve from: the buffer grows, still one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto figures = run_probe(server, c.path);
    ASSERT_TRUE(figures.has_value()) << "the probe did not answer";
    std::printf("%s: body %zu bytes, resident %ld KiB before, peak %ld KiB: %.2f x the body on top\n", c.path,
                figures->body_bytes, figures->baseline_kib, figures->peak_kib, figures->extra_per_body());
    EXPECT_LT(figures->extra_per_body(), c.bound);
  }
}

}  // namespace
}  // namespace tarnvelle
