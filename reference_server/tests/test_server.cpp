/*
 * Runs the whole service in the test process so tests can talk to it over real HTTP.
 * RecordingMailer keeps every sent message under a mutex and lets tests pull the newest code or
 * link for an address. TestServer makes a fresh temp folder and picks its storage: an SQLite file
 * there, or a scratch PostgreSQL database when the environment asks for it. start() then opens
 * storage, builds the Api over it with the market data, manual clock and mailer, and serves it on
 * a free loopback port on a background thread. The destructor and restart() tear these down in
 * reverse order.
 */
#include "reference_server/tests/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string_view>

#include "reference_server/common/crypto.h"

namespace tarnvelle::server::testing {

// Called from the server's request threads while a test may be reading, so each append happens
// under the lock; sending never fails here.
Result<void> RecordingMailer::send(const MailMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(message);
  return {};
}

// Returns a copy taken under the lock, so the caller can scan it while request threads keep
// appending.
std::vector<MailMessage> RecordingMailer::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

namespace {
// Scans newest first and returns capture group 1 of the first message to `to` whose body matches,
// or an empty string when none does; the address comparison is exact, so callers pass the address
// as the message carries it.
std::string last_match(const std::vector<MailMessage>& messages, const std::string& to,
                       const std::regex& pattern) {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    std::smatch match;
    if (it->to == to && std::regex_search(it->body, match, pattern)) return match[1];
  }
  return {};
}
}  // namespace

std::string RecordingMailer::last_code(const std::string& to) const {
  // The four digits that follow "code is " in the body.
  return last_match(messages(), to, std::regex("code is ([0-9]{4})"));
}

std::string RecordingMailer::last_link_code(const std::string& to) const {
  // The code query value of the app's callback link, restricted to letters, digits, '_' and '-'.
  return last_match(messages(), to, std::regex("tarnvelle://oauth/callback\\?code=([A-Za-z0-9_-]+)"));
}

std::string test_storage_where(const std::filesystem::path& folder) {
  return (folder / "server.db").string();
}

// Only the exact value "postgresql" selects PostgreSQL; an unset or different value means SQLite.
bool testing_on_postgresql() {
  const char* engine = std::getenv("TARNVELLE_TEST_ENGINE");
  return engine && std::string_view(engine) == "postgresql";
}

namespace {
// The PostgreSQL pass without a server to run on skips as a whole, with the reason.
class EngineEnvironment : public ::testing::Environment {
 public:
  // Runs once before any test; skipping here skips the whole PostgreSQL pass rather than failing
  // each test.
  void SetUp() override {
    if (testing_on_postgresql() && !test_postgresql()) GTEST_SKIP() << kNoPostgresql;
  }
};
// Registration happens during static initialisation; googletest takes ownership of the
// environment, and the variable exists only to make that call run.
[[maybe_unused]] ::testing::Environment* const engine_environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
}  // namespace

TestServer::TestServer(std::size_t max_body, StorageSettings storage)
    : max_body_(max_body), storage_settings_(storage) {
  // A random suffix keeps the folders of parallel test processes apart.
  dir_ = std::filesystem::temp_directory_path() / ("tarnvelle-server-test-" + random_uuid());
  std::filesystem::create_directories(dir_);
  if (testing_on_postgresql()) {
    // Each TestServer gets its own scratch database, and where_ becomes its connection string.
    scratch_ = std::make_unique<ScratchPostgresql>();
    where_ = scratch_->conninfo();
  } else {
    where_ = test_storage_where(dir_);
  }
  market_ = make_demo_market_data();
  start();
}

// The HTTP server goes first so no request thread can reach the Api or storage while they are
// destroyed; the error_code overload keeps a failed folder removal from throwing out of the
// destructor.
TestServer::~TestServer() {
  http_.reset();
  api_.reset();
  storage_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void TestServer::start() {
  // One connection per request thread and one more, as the program opens it.
  storage_settings_.connections = 9;
  // Must stay one above the thread count set below; changing one means changing the other.
  auto storage = open_storage(where_, storage_settings_);
  // The constructor cannot return a Result, so a failure becomes an exception that fails the test.
  if (!storage) throw std::runtime_error(storage.error());
  storage_ = std::move(*storage);
  api_ = std::make_unique<Api>(*storage_, *market_, clock_, mailer_);
  HttpSettings settings;
  // Port 0 lets the system pick a free port, so the base URL is known only after the server
  // starts.
  settings.port = 0;
  settings.max_body_bytes = max_body_;
  settings.threads = 8;
  http_ = std::make_unique<HttpServer>(*api_, settings);
  auto started = http_->start_background();
  if (!started) throw std::runtime_error(started.error());
  // Set only after start_background, because only then is the bound port, and with it the base
  // URL, known.
  api_->set_public_url(http_->base_url());
}

// Reopens from the same where_, so stored data survives; the clock, mailer and scratch database
// are members that are not reset and carry over too.
void TestServer::restart() {
  http_.reset();
  api_.reset();
  storage_.reset();
  start();
}

// A fresh client for each call: 5 seconds to connect, 20 seconds to read a reply.
httplib::Client TestServer::client() const {
  httplib::Client client(base_url());
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(20, 0);
  return client;
}

// Starts an e-mail sign-in with kChallenge, then answers with the newest mailed code and the
// matching kVerifier; any non-200 step yields an empty string. `email` must already be in its
// stored form, because the code lookup compares it exactly.
std::string TestServer::sign_in(const std::string& email) {
  auto http = client();
  const std::string start = std::string(R"({"email":")") + email + R"(","code_challenge":")" +
                            kChallenge + R"("})";
  auto started = http.Post("/v1/auth/email/start", start, "application/json");
  if (!started || started->status != 200) return {};
  const std::string verify = std::string(R"({"email":")") + email + R"(","code":")" +
                             mailer_.last_code(email) + R"(","code_verifier":")" + kVerifier + R"("})";
  auto verified = http.Post("/v1/auth/email/code", verify, "application/json");
  if (!verified || verified->status != 200) return {};
  simdjson::dom::parser parser;
  return std::string(parse(parser, verified->body)["access_token"].get_string().value());
}


// For rows 2 and quantity 5 this gives holdings row-0 with code C0 and row-1 with code C1, each
// with quantity 5, average price 8 and current price 10, and no cash balances.
std::string portfolio_body(int rows, int quantity) {
  std::string text = R"({"holdings":[)";
  for (int i = 0; i < rows; ++i) {
    // A comma goes before every holding except the first.
    text += (i ? "," : "") + std::string(R"({"id":"row-)") + std::to_string(i) +
            R"(","market":"US","sector":"Information Technology","code":"C)" + std::to_string(i) +
            R"(","broker":"Interactive Brokers","average_price":8,"quantity":)" + std::to_string(quantity) +
            R"(,"current_price":10})";
  }
  return text + R"(],"cash_balances":[],"snapshot_source":"desktop-linux"})";
}

httplib::Headers bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

// The element points into the parser's memory, so the parser must outlive it; a parse failure is
// recorded as a non-fatal test failure showing the body, and a default element is returned.
simdjson::dom::element parse(simdjson::dom::parser& parser, const std::string& body) {
  simdjson::dom::element element;
  auto error = parser.parse(body).get(element);
  EXPECT_FALSE(error) << body;
  return element;
}

// Each failure case returns its own bracketed marker instead of the error text, so a comparison
// with an expected message fails with a readable reason.
std::string error_of(const httplib::Result& result) {
  if (!result) return "<no reply>";
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(result->body).get(root)) return "<not json: " + result->body + ">";
  std::string_view text;
  if (root["error"].get_string().get(text)) return "<no error member>";
  return std::string(text);
}

}  // namespace tarnvelle::server::testing
