// Faults around a PostgreSQL database, on the real executable: the database server restarted
// while saves pour in (answers are successes or 503 with a text, saves resume, and every save
// answered 200 is kept), and one of two instances killed while the other serves on.
//
// The restart is of the whole test server, so these tests expect no other test to use it at
// the same moment (ctest runs the tests one after another unless told otherwise).
#include <gtest/gtest.h>
#include <simdjson.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "reference_server/tests/postgresql_instances.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

using namespace std::chrono_literals;

struct Answer {
  int status = 0;  // 0: no answer
  std::int64_t revision = -1;
  int quantity = 0;
  std::string error;
};

// Saves from `savers` threads, each with quantities of its own, until `stop`.
class Savers {
 public:
  Savers(const std::string& base_url, const std::string& token, int savers) : base_url_(base_url), token_(token) {
    for (int saver = 0; saver < savers; ++saver) {
      threads_.emplace_back([this, saver] {
        httplib::Client http(base_url_);
        http.set_read_timeout(30s);
        for (int n = 1; !stop_; ++n) {
          Answer answer;
          answer.quantity = saver * 100000 + n;
          auto saved = http.Put("/v1/portfolio", bearer(token_), portfolio_body(2, answer.quantity),
                                "application/json");
          if (saved) {
            answer.status = saved->status;
            simdjson::dom::parser parser;
            auto root = parser.parse(saved->body);
            if (saved->status == 200) {
              answer.revision = root["revision"].get_int64().value();
            } else if (auto error = root["error"].get_string(); !error.error()) {
              answer.error = std::string(error.value());
            }
          }
          std::lock_guard<std::mutex> lock(mutex_);
          answers_.push_back(answer);
        }
      });
    }
  }
  std::vector<Answer> finish() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
    return answers_;
  }

 private:
  std::string base_url_;
  std::string token_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Answer> answers_;
  std::vector<std::thread> threads_;
};

class PostgresqlFaults : public PostgresqlInstances {
 protected:
  // Every save answered 200 is in the kept revisions, with the holdings it was sent with.
  void expect_answered_saves_kept(const std::string& email, const std::vector<Answer>& answers) {
    std::map<std::int64_t, std::string> payloads;
    for (auto& row : database_->query("SELECT r.revision, r.payload FROM portfolio_revisions r JOIN users u "
                                      "ON u.id = r.user_id WHERE u.email = '" + email + "'")) {
      payloads[std::stoll(row[0])] = row[1];
    }
    int checked = 0;
    for (const Answer& answer : answers) {
      if (answer.status != 200) continue;
      ++checked;
      auto found = payloads.find(answer.revision);
      ASSERT_NE(found, payloads.end()) << "revision " << answer.revision << " answered 200 is missing";
      EXPECT_NE(found->second.find("\"quantity\":" + std::to_string(answer.quantity)), std::string::npos)
          << "revision " << answer.revision << " holds another save";
    }
    EXPECT_GT(checked, 0);
  }
};

TEST_F(PostgresqlFaults, TheDatabaseRestartedUnderLoadTurnsAwaySavesThenTakesThemAgain) {
  if (!control_test_postgresql("status")) GTEST_SKIP() << "TARNVELLE_TEST_POSTGRESQL_CTL is not set (scripts/with-postgres)";
  ASSERT_TRUE(start(1, {"--keep-revisions", "100000"}));
  const std::string email = "restart@example.com";
  const std::string token = sign_in(0, email);
  ASSERT_FALSE(token.empty());

  Savers savers(children_[0].base_url, token, 4);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(control_test_postgresql("restart -m fast"));
  std::this_thread::sleep_for(1500ms);
  const auto answers = savers.finish();

  int turned_away = 0;
  for (const Answer& answer : answers) {
    if (answer.status == 200) continue;
    ++turned_away;
    EXPECT_EQ(answer.status, 503) << answer.error;
    EXPECT_EQ(answer.error, "The service cannot reach its database. Try again in a moment.");
  }
  RecordProperty("saves", static_cast<int>(answers.size()));
  RecordProperty("turned_away", turned_away);
  // The server came back: the last saves of every saver went through.
  ASSERT_GE(answers.size(), 8u);
  for (std::size_t i = answers.size() - 4; i < answers.size(); ++i) EXPECT_EQ(answers[i].status, 200) << i;
  expect_answered_saves_kept(email, answers);
  auto health = client(0).Get("/v1/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(PostgresqlFaults, OneInstanceKilledWhileTheOtherServesOn) {
  ASSERT_TRUE(start(2, {"--keep-revisions", "100000"}));
  const std::string email = "killed@example.com";
  const std::string token = sign_in(0, email);
  ASSERT_FALSE(token.empty());

  Savers doomed(children_[0].base_url, token, 2);
  Savers survivor(children_[1].base_url, token, 2);
  std::this_thread::sleep_for(300ms);
  kill_child(children_[0]);
  children_[0].pid = -1;
  std::this_thread::sleep_for(700ms);
  auto answers = survivor.finish();
  const auto doomed_answers = doomed.finish();

  for (const Answer& answer : answers) EXPECT_EQ(answer.status, 200) << answer.error;
  answers.insert(answers.end(), doomed_answers.begin(), doomed_answers.end());
  expect_answered_saves_kept(email, answers);
  // Nothing the killed instance held stays held: a new instance comes up and saves.
  ASSERT_TRUE(start(1));
  auto saved = client(2).Put("/v1/portfolio", bearer(token), portfolio_body(1, 7), "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200) << saved->body;
}

}  // namespace
}  // namespace tarnvelle::server::testing
