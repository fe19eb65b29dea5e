// Faults from outside, on the real executable: killed with SIGKILL in the middle of saves,
// another writer holding the database, and a disk that fills up. Every answer is a success
// or a plain 5xx text; nothing answered is lost; the database stays sound; and the service
// carries on once the fault is gone.
#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "reference_server/common/crypto.h"
#include "reference_server/tests/child_server.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// The challenge goes with the start request and the verifier with the code, so sign_in only gets a
// token if the service accepts this verifier for this challenge.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// Holds what read() found. Every field stays -1 when the read fails, so a failed read shows up as
// a mismatch in any comparison and never as a value that could pass. quantity is the first
// holding's only, and stays -1 when there are no rows.
struct Stored {
  std::int64_t revision = -1;
  std::int64_t rows = -1;
  double quantity = -1;
};

// Each test gets a fresh temporary directory for the database and outbox, removed in TearDown.
// Children restarted within one test share those files, but no two tests do.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps runs that overlap, or that left a directory behind, from sharing
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("tarnvelle-faults-" + random_uuid());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The same path goes to the child through --db and to the test's own SQLite connections, so both
  // sides work on one file.
  std::string db() const { return (dir_ / "server.db").string(); }
  std::vector<std::string> args() const {
    // Port 0 lets each child take a free port, which is why two children can run at once on one
    // database; the test learns the port from child.base_url.
    return {"--listen", "127.0.0.1:0", "--db", db(), "--outbox", (dir_ / "outbox.txt").string()};
  }

  // Signs in through the e-mail code, read from the outbox.
  std::string sign_in(const Child& child) {
    httplib::Client http(child.base_url);
    const std::string email = "faults@example.com";
    // Any failed step returns an empty string, which the callers assert against.
    auto started = http.Post("/v1/auth/email/start",
                             R"({"email":")" + email + R"(","code_challenge":")" + kChallenge + R"("})",
                             "application/json");
    if (!started || started->status != 200) return {};
    std::stringstream outbox;
    // The outbox is read whole after the start request has been answered.
    outbox << std::ifstream(dir_ / "outbox.txt").rdbuf();
    const std::string text = outbox.str();
    // The loop keeps the last match, so when the file holds several codes the latest one written
    // is used. If nothing matches, code stays empty and the verify step is expected to fail.
    const std::regex pattern("code is ([0-9]{4})");
    std::string code;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
      code = (*it)[1];
    }
    auto verified = http.Post("/v1/auth/email/code",
                              R"({"email":")" + email + R"(","code":")" + code + R"(","code_verifier":")" +
                                  kVerifier + R"("})",
                              "application/json");
    if (!verified || verified->status != 200) return {};
    simdjson::dom::parser parser;
    // The token is pulled from the verify reply's JSON; callers send it as a bearer token.
    return std::string(parser.parse(verified->body)["access_token"].get_string().value());
  }

  // Reads the portfolio with the token. A transport failure or any status but 200 returns the all
  // -1 Stored.
  Stored read(const Child& child, const std::string& token) {
    httplib::Client http(child.base_url);
    auto result = http.Get("/v1/portfolio", {{"Authorization", "Bearer " + token}});
    Stored stored;
    if (!result || result->status != 200) return stored;
    simdjson::dom::parser parser;
    auto root = parser.parse(result->body);
    stored.revision = root["revision"].get_int64().value();
    auto holdings = root["holdings"].get_array().value();
    stored.rows = static_cast<std::int64_t>(holdings.size());
    // Only the first holding's quantity is kept, which is what the tests compare with the quantity
    // they sent.
    if (stored.rows > 0) stored.quantity = holdings.at(0)["quantity"].get_double().value();
    return stored;
  }

  // SQLite's own check of the whole file, with the service stopped.
  std::string integrity() const {
    sqlite3* connection = nullptr;
    // The file is opened without the create flag, so an absent database is not replaced by a new
    // empty one before the check.
    sqlite3_open_v2(db().c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr);
    // integrity_check yields the single row "ok" for a sound file. Only the first row is read; "no
    // answer" when there is none never equals "ok".
    std::string result = sqlite3_step(statement) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                             : "no answer";
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return result;
  }

  std::filesystem::path dir_;
};


TEST_F(Faults, KilledDuringSavesLosesNothingAnswered) {
  Child child = start_child(args());
  ASSERT_FALSE(child.base_url.empty());
  const std::string token = sign_in(child);
  ASSERT_FALSE(token.empty());
  // next_quantity carries across rounds, so every save in the test sends a distinct quantity and
  // the stored quantity tells which save survived.
  int next_quantity = 1;
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> stop{false};
    std::mutex answered_mutex;
    std::int64_t answered_revision = 0;
    // sent_quantity is written only by the writer and read only after join; the answered pair is
    // written under answered_mutex.
    int answered_quantity = 0, sent_quantity = 0;
    std::thread writer([&] {
      httplib::Client http(child.base_url);
      while (!stop) {
        // The quantity is recorded before the PUT, so sent_quantity names the save that may be in
        // flight when the kill lands.
        const int quantity = next_quantity++;
        sent_quantity = quantity;
        auto saved = http.Put("/v1/portfolio", bearer(token), portfolio_body(300, quantity), "application/json");
        // A request that gets no reply is taken as the kill and ends the thread.
        if (!saved) return;  // the process is gone
        // A failed ASSERT here returns from the lambda only; the test is still marked failed.
        ASSERT_EQ(saved->status, 200) << saved->body;
        simdjson::dom::parser parser;
        // Revision and quantity are set together under the lock, so the pair always belongs to one
        // answered save.
        std::lock_guard<std::mutex> lock(answered_mutex);
        answered_revision = parser.parse(saved->body)["revision"].get_int64().value();
        answered_quantity = quantity;
      }
    });
    // The wait grows each round (300, 470, then 640 ms), so each kill lands at a different point
    // in the stream of saves.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 170 * round));
    // The kill comes before stop is set, so the writer is still saving when the process dies.
    kill_child(child);
    stop = true;
    writer.join();
    // A round with no answered save would prove nothing about durability.
    ASSERT_GT(answered_revision, 0) << "no save was answered before the kill";

    // The token from the first sign-in is reused, so it must still be accepted by each restarted
    // service.
    child = start_child(args());
    ASSERT_FALSE(child.base_url.empty());
    const Stored stored = read(child, token);
    // The last answered save is there, or the one after it that was written but not answered.
    if (stored.revision == answered_revision) {
      EXPECT_EQ(stored.quantity, answered_quantity);
    } else {
      EXPECT_EQ(stored.revision, answered_revision + 1);
      EXPECT_EQ(stored.quantity, sent_quantity);
    }
    // Every save sends 300 rows; a count other than 300 means the stored save is not the whole of
    // one save.
    EXPECT_EQ(stored.rows, 300);
  }
  // The last child must exit with status 0, and integrity is checked only after it has stopped.
  EXPECT_EQ(WEXITSTATUS(stop_child(child)), 0);
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, AnotherWriterHoldingTheDatabaseGetsABusyTextThenSavesResume) {
  Child child = start_child(args());
  ASSERT_FALSE(child.base_url.empty());
  const std::string token = sign_in(child);
  httplib::Client http(child.base_url);
  // A 30-second read timeout lets a save that waits on the lock get the service's own answer
  // rather than a client timeout.
  http.set_read_timeout(30, 0);
  // Quantity 1 is the baseline that the read during the lock must still see.
  ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), portfolio_body(5, 1), "application/json")->status, 200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  // A second connection takes an exclusive transaction, so the service's save cannot write and
  // must answer 503.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto refused = http.Put("/v1/portfolio", bearer(token), portfolio_body(5, 2), "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_NE(refused->body.find("The service is busy. Try again in a moment."), std::string::npos);
  EXPECT_FALSE(refused->get_header_value("Retry-After").empty());
  // Reading goes on meanwhile.
  EXPECT_EQ(read(child, token).quantity, 1);
  // The rollback releases the lock and keeps nothing from the other connection.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Two services on one database, saving at once: each answer is a success or the busy
  // text, revisions never repeat, and the last answered state is the one stored.
  Child second = start_child(args());
  ASSERT_FALSE(second.base_url.empty());
  std::mutex mutex;
  std::set<std::int64_t> revisions;
  std::int64_t newest = 0;
  int newest_quantity = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      // Odd-numbered writers use the second service and even-numbered ones use the first, so saves
      // from both run at once.
      httplib::Client client((w % 2 ? second : child).base_url);
      client.set_read_timeout(30, 0);
      for (int i = 0; i < 15; ++i) {
        // For example, writer 2's save 7 sends 307. Since i stays below 100, no two saves share a
        // quantity.
        const int quantity = 100 * (w + 1) + i;
        auto saved = client.Put("/v1/portfolio", bearer(token), portfolio_body(20, quantity), "application/json");
        ASSERT_TRUE(saved);
        // The busy reply is allowed and skipped; any status besides 200 or 503 fails.
        if (saved->status == 503) continue;
        ASSERT_EQ(saved->status, 200) << saved->body;
        simdjson::dom::parser parser;
        const std::int64_t revision = parser.parse(saved->body)["revision"].get_int64().value();
        std::lock_guard<std::mutex> lock(mutex);
        // insert's second member is false when a revision was already given, by either service.
        EXPECT_TRUE(revisions.insert(revision).second) << "revision " << revision << " given twice";
        // The comma operator sets both values, so the highest revision seen stays paired with its
        // quantity.
        if (revision > newest) newest = revision, newest_quantity = quantity;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Reading through the second service checks that both services see the one stored state.
  const Stored stored = read(second, token);
  EXPECT_EQ(stored.revision, newest);
  EXPECT_EQ(stored.quantity, newest_quantity);
  EXPECT_EQ(WEXITSTATUS(stop_child(second)), 0);
  EXPECT_EQ(WEXITSTATUS(stop_child(child)), 0);
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, SavesWaitingForAnotherWritersLockLeaveReadsAndHealthAnswering) {
  Child child = start_child(args());
  ASSERT_FALSE(child.base_url.empty());
  const std::string token = sign_in(child);
  httplib::Client http(child.base_url);
  ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), portfolio_body(5, 1), "application/json")->status, 200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  // Another connection holds the write lock, so every save has to wait on it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // More saves than the service has request threads, all waiting on the other writer.
  std::vector<std::thread> savers;
  // answered counts replies of 200 or 503; unexpected counts everything else, including no reply.
  std::atomic<int> answered{0}, unexpected{0};
  for (int i = 0; i < 12; ++i) {
    // The savers send quantities 10 to 21, none equal to the baseline 1 or the final 2.
    savers.emplace_back([&, i] {
      httplib::Client client(child.base_url);
      client.set_read_timeout(30, 0);
      auto saved = client.Put("/v1/portfolio", bearer(token), portfolio_body(5, 10 + i), "application/json");
      if (saved && (saved->status == 200 || saved->status == 503)) {
        ++answered;
      } else {
        ++unexpected;
      }
    });
  }
  // The pause gives the savers time to reach the service and start waiting before the probes go
  // out.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  using Clock = std::chrono::steady_clock;
  // Each probe names a path and says whether the bearer token is sent.
  struct Probe {
    const char* path;
    bool signed_in;
  };
  for (const Probe& probe : {Probe{"/v1/health", false}, Probe{"/v1/portfolio", true},
                             Probe{"/v1/brokerages", true}}) {
    // Each probe is timed from just before its client is made.
    const auto began = Clock::now();
    httplib::Client client(child.base_url);
    client.set_read_timeout(30, 0);
    auto reply = probe.signed_in ? client.Get(probe.path, {{"Authorization", "Bearer " + token}})
                                 : client.Get(probe.path);
    const auto took = Clock::now() - began;
    // Not fatal: the savers are joined below whatever these find.
    EXPECT_TRUE(reply) << probe.path << " unanswered";
    if (reply) {
      EXPECT_EQ(reply->status, 200) << probe.path;
    }
    // The other writer still holds the lock; the writers' wait (5 s) must not hold these.
    EXPECT_LT(took, std::chrono::milliseconds(2500)) << probe.path;
  }
  // With the lock released, the waiting savers can finish and be joined.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (auto& saver : savers) saver.join();
  // All 12 savers must have had 200 or 503.
  EXPECT_EQ(answered.load(), 12);
  EXPECT_EQ(unexpected.load(), 0);
  // A save after the lock is gone must succeed. Its quantity 2 differs from every saver's, so the
  // read proves this save is the one stored.
  EXPECT_EQ(http.Put("/v1/portfolio", bearer(token), portfolio_body(5, 2), "application/json")->status, 200);
  EXPECT_EQ(read(child, token).quantity, 2);
  EXPECT_EQ(WEXITSTATUS(stop_child(child)), 0);
  EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, AFullDiskGetsAPlainTextChangesNothingAndSavesResumeWithSpace) {
  // The limit starts far away; the child ignores SIGXFSZ so a write past it fails instead.
  Child child = start_child(args(), 1L << 40);
  ASSERT_FALSE(child.base_url.empty());
  const std::string token = sign_in(child);
  httplib::Client http(child.base_url);
  // The baseline is revision 1 with 5 rows, which the refused saves must leave untouched.
  ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), portfolio_body(5, 1), "application/json")->status, 200);

  // No file may grow past what is there now: a large save does not fit.
  std::uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    largest = std::max(largest, entry.file_size());
  }
  ASSERT_TRUE(set_file_size_limit(child, static_cast<long>(largest + 4096)));
  // The second attempt shows that a first refusal leaves the service giving the same answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = http.Put("/v1/portfolio", bearer(token), portfolio_body(2000, 2), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 507) << refused->body;
    EXPECT_NE(refused->body.find("The service cannot store data right now"), std::string::npos);
  }
  // Revision 1 and 5 rows: the refused saves changed nothing.
  Stored stored = read(child, token);
  EXPECT_EQ(stored.revision, 1);
  EXPECT_EQ(stored.rows, 5);

  // Space returns: the same save goes through and reads back.
  ASSERT_TRUE(set_file_size_limit(child, 0));
  auto saved = http.Put("/v1/portfolio", bearer(token), portfolio_body(2000, 2), "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
  stored = read(child, token);
  // Revision 2 follows 1 directly, so neither refused attempt used up a revision.
  EXPECT_EQ(stored.revision, 2);
  EXPECT_EQ(stored.rows, 2000);
  EXPECT_EQ(WEXITSTATUS(stop_child(child)), 0);
  EXPECT_EQ(integrity(), "ok");
}

}  // namespace
}  // namespace tarnvelle::server::testing
