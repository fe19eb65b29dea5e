#pragma once
// A whole service on a free loopback port, in this process, with a clock the test moves,
// the demo market data and a mailer that keeps messages for the test to read.

#include <httplib.h>
#include <simdjson.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "reference_server/api.h"
#include "reference_server/http/http_server.h"
#include "reference_server/tests/scratch_postgresql.h"

namespace tarnvelle::server::testing {

class RecordingMailer : public Mailer {
 public:
  Result<void> send(const MailMessage& message) override;
  std::vector<MailMessage> messages() const;
  // The four-digit code and the link code of the newest message to `to`.
  std::string last_code(const std::string& to) const;
  std::string last_link_code(const std::string& to) const;

 private:
  mutable std::mutex mutex_;
  std::vector<MailMessage> messages_;
};

// 2024-06-03 (a Monday) 12:00 UTC.
inline constexpr std::int64_t kStartTime = 1717416000;
inline constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
inline constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Where a test's storage lives, made from the test's scratch folder: an SQLite file there.
std::string test_storage_where(const std::filesystem::path& folder);

// True when the suite runs on PostgreSQL (TARNVELLE_TEST_ENGINE=postgresql, as ctest's
// "postgresql." pass sets it): every TestServer then stores in a scratch database of its own
// on the server TARNVELLE_TEST_POSTGRESQL names, and without that server the pass skips.
bool testing_on_postgresql();

class TestServer {
 public:
  explicit TestServer(std::size_t max_body = 1024 * 1024, StorageSettings storage = {});
  ~TestServer();

  // Stops the server and opens the same database again (a restart).
  void restart();
  httplib::Client client() const;
  ManualClock& clock() { return clock_; }
  RecordingMailer& mailer() { return mailer_; }
  std::string base_url() const { return http_->base_url(); }
  Api& api() { return *api_; }
  Storage& storage() { return *storage_; }
  // What the storage was opened from (for a second instance or a command on the same data).
  const std::string& where() const { return where_; }
  const std::filesystem::path& folder() const { return dir_; }
  // The scratch PostgreSQL database, or null on SQLite.
  const ScratchPostgresql* scratch_postgresql() const { return scratch_.get(); }

  // Signs a user in through the e-mail code and gives the access token.
  std::string sign_in(const std::string& email);

 private:
  void start();

  std::filesystem::path dir_;
  std::size_t max_body_;
  StorageSettings storage_settings_;
  std::unique_ptr<ScratchPostgresql> scratch_;
  std::string where_;
  ManualClock clock_{kStartTime};
  RecordingMailer mailer_;
  std::unique_ptr<MarketData> market_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<HttpServer> http_;
};

httplib::Headers bearer(const std::string& token);
// A save whose every holding has `quantity`, so a stored state tells which save it was.
std::string portfolio_body(int rows, int quantity);
// Parses a reply body; the document lives in the given parser.
simdjson::dom::element parse(simdjson::dom::parser& parser, const std::string& body);
std::string error_of(const httplib::Result& result);

}  // namespace tarnvelle::server::testing
