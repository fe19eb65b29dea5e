// Several instances of the service on one database, each asked at the same time: revisions,
// trades, brokerages, sign-in codes and every sign-in limit hold as for one instance.
// The second instance is a second storage and Api on the test server's database. With
// SQLite a writer may find the other instance's write lock held for longer than it waits
// and be told busy: it asks again, as a client would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// instance(t) alternates on parity, so four threads call each instance.
constexpr int kThreads = 8;

// The second instance opens its own storage on the same database. It uses the fixture's own demo
// market data but shares the server's clock and mailer, so time and sent codes are common to both
// instances.
class SharedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    auto storage = open_storage(server_.where(), StorageSettings{});
    ASSERT_TRUE(storage) << storage.error();
    other_storage_ = std::move(*storage);
    other_ = std::make_unique<Api>(*other_storage_, *market_, server_.clock(), server_.mailer());
  }

  // Instance 0 (the test server's) or 1.
  Api& instance(int which) { return which % 2 ? *other_ : server_.api(); }
  void set_limits(const Limits& limits) {
    // Each Api holds its own limits, and the tests count attempts across both instances, so both
    // must be given the same values.
    server_.api().set_limits(limits);
    other_->set_limits(limits);
  }
  store::User user(const std::string& email) {
    Reply refusal;
    // Signs in through the test server and resolves the token to the stored user. On a refusal the
    // test fails and a default User comes back.
    auto found = server_.api().authenticate("Bearer " + server_.sign_in(email), refusal);
    EXPECT_TRUE(found) << refusal.body;
    return found.value_or(store::User{});
  }
  // Runs `call(thread)` on kThreads threads at once and gives the status each got.
  std::multiset<int> all_at_once(const std::function<Reply(int)>& call) {
    std::mutex mutex;
    std::multiset<int> statuses;
    // A start barrier: each thread spins until all eight have started, so the calls begin as close
    // together as the threads allow.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        // A busy answer is asked again after a moment, as a client told Retry-After would.
        Reply reply = call(t);
        // At most 50 retries 20 ms apart, about one second in all. A 5xx still left after that
        // fails the test.
        for (int again = 0; reply.status == 503 && again < 50; ++again) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          reply = call(t);
        }
        EXPECT_LT(reply.status, 500) << reply.body;
        // The multiset is shared by all threads, so inserts are serialized.
        std::lock_guard<std::mutex> lock(mutex);
        statuses.insert(reply.status);
      });
    }
    for (auto& thread : threads) thread.join();
    return statuses;
  }

  TestServer server_;
  // Members are built in order and destroyed in reverse. other_ therefore goes before the storage
  // and market data it refers to.
  std::unique_ptr<MarketData> market_ = make_demo_market_data();
  std::unique_ptr<Storage> other_storage_;
  std::unique_ptr<Api> other_;
};

std::string saved_portfolio(int quantity) {
  return R"({"holdings":[{"market":"US","sector":"Information Technology","code":"AAPL",)"
         R"("broker":"Interactive Brokers","currency":"USD","average_price":8,"quantity":)" +
         std::to_string(quantity) + R"(,"current_price":10}],"cash_balances":[]})";
}

std::int64_t member(const std::string& body, const char* name) {
  simdjson::dom::parser parser;
  return parse(parser, body)[name].get_int64().value();
}

double first_quantity(const std::string& body) {
  simdjson::dom::parser parser;
  return parse(parser, body)["holdings"].at(0)["quantity"].get_double().value();
}

// Eight threads save six times each, 48 saves in all. Every quantity is unique: thread 2's save 3
// stores 100*3+3 = 303, so a stored quantity names the save that wrote it.
TEST_F(SharedDatabase, SavesAtOnceGetDistinctRevisionsAndTheNewestIsStored) {
  const store::User owner = user("saves@example.com");
  std::mutex mutex;
  std::map<std::int64_t, int> quantity_of;  // by revision
  constexpr int kSavesEach = 6;
  all_at_once([&](int t) {
    Reply last;
    for (int i = 0; i < kSavesEach; ++i) {
      const int quantity = 100 * (t + 1) + i;
      last = instance(t).put_portfolio(owner, saved_portfolio(quantity));
      // The retry is needed here because all_at_once retries only the reply the lambda returns,
      // not the saves inside its loop.
      for (int again = 0; last.status == 503 && again < 50; ++again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        last = instance(t).put_portfolio(owner, saved_portfolio(quantity));
      }
      EXPECT_EQ(last.status, 200) << last.body;
      if (last.status != 200) break;
      const std::int64_t revision = member(last.body, "revision");
      std::lock_guard<std::mutex> lock(mutex);
      // emplace returns false when a revision is already in the map.
      EXPECT_TRUE(quantity_of.emplace(revision, quantity).second) << "revision " << revision << " given twice";
    }
    return last;
  });
  // 48 distinct revisions with the smallest 1 and the largest 48 can only be exactly 1 through 48:
  // no gaps and no repeats.
  ASSERT_EQ(quantity_of.size(), static_cast<std::size_t>(kThreads * kSavesEach));
  EXPECT_EQ(quantity_of.begin()->first, 1);
  EXPECT_EQ(quantity_of.rbegin()->first, kThreads * kSavesEach);
  // Both instances serve the newest, whatever either cached before.
  for (int which : {0, 1}) {
    const Reply read = instance(which).get_portfolio(owner);
    EXPECT_EQ(member(read.body, "revision"), kThreads * kSavesEach);
    EXPECT_EQ(first_quantity(read.body), quantity_of.rbegin()->second);
  }
}

// The portfolio starts at revision 1 with quantity 1000. Each of the eight BUYs of 1 must build on
// the one before, giving revision 9 and quantity 1008.
TEST_F(SharedDatabase, TradesAndSavesAtOnceEachApplyToTheStoredPortfolio) {
  const store::User owner = user("trades@example.com");
  ASSERT_EQ(server_.api().put_portfolio(owner, saved_portfolio(1000)).status, 200);
  const std::string buy =
      R"({"broker":"Interactive Brokers","market":"US","code":"AAPL","transaction_type":"BUY",)"
      R"("quantity":1,"price":8,"currency":"USD","traded_at":"2024-06-03T10:00:00Z"})";
  const auto statuses = all_at_once([&](int t) { return instance(t).create_transaction(owner, buy); });
  EXPECT_EQ(statuses.count(201), static_cast<std::size_t>(kThreads));
  // No trade was applied to a portfolio another had already replaced.
  const Reply read = server_.api().get_portfolio(owner);
  EXPECT_EQ(member(read.body, "revision"), 1 + kThreads);
  EXPECT_EQ(first_quantity(read.body), 1000 + kThreads) << read.body;
}

TEST_F(SharedDatabase, ABrokerageAddedAtOnceIsAddedOnceAndTheRestAreTold409) {
  const store::User owner = user("brokers@example.com");
  const auto statuses =
      all_at_once([&](int t) { return instance(t).create_brokerage(owner, R"({"name":"Corner Broker"})"); });
  // Exactly one create succeeds, and the seven others see the name already taken.
  EXPECT_EQ(statuses.count(201), 1u);
  EXPECT_EQ(statuses.count(409), static_cast<std::size_t>(kThreads - 1));
  const Reply listed = server_.api().get_brokerages(owner);
  const auto first = listed.body.find("Corner Broker");
  ASSERT_NE(first, std::string::npos);
  // Searching again past the first hit finds no second "Corner Broker".
  EXPECT_EQ(listed.body.find("Corner Broker", first + 1), std::string::npos) << listed.body;
}

TEST_F(SharedDatabase, ASignInCodeExchangedAtOnceSignsInOnce) {
  const std::string email = "once@example.com";
  ASSERT_EQ(server_.api().start_email(R"({"email":")" + email + R"(","code_challenge":")" + kChallenge + R"("})")
                .status,
            200);
  const std::string exchange = R"({"code":")" + server_.mailer().last_link_code(email) +
                               R"(","code_verifier":")" + kVerifier + R"("})";
  // Every thread uses the same link code and verifier. One exchange succeeds and seven get 400.
  const auto statuses = all_at_once([&](int t) { return instance(t).exchange(exchange); });
  EXPECT_EQ(statuses.count(200), 1u);
  EXPECT_EQ(statuses.count(400), static_cast<std::size_t>(kThreads - 1));
}

// The number of wrong codes judged is the smaller of the address's daily limit and the per-code
// limit of 5. A limit of 3 gives 3, and 10 gives 5. The other threads get 429.
TEST_F(SharedDatabase, WrongCodesAtOnceAreJudgedNoMoreOftenThanTheLimitsAllow) {
  struct Case {
    const char* what;
    std::int64_t per_address_a_day;
    std::size_t judged;  // the per-code limit is 5
  };
  const Case cases[] = {
      {"the address's daily limit", 3, 3},
      {"the code's own limit", 10, 5},
  };
  int round = 0;
  for (const Case& c : cases) {
    Limits limits;
    limits.wrong_codes_per_address = c.per_address_a_day;
    set_limits(limits);
    // A new address for each round, so the wrong codes counted against the last address do not
    // carry over.
    const std::string email = "guess" + std::to_string(round++) + "@example.com";
    ASSERT_EQ(server_.api().start_email(R"({"email":")" + email + R"(","code_challenge":")" + kChallenge + R"("})")
                  .status,
              200);
    const std::string code = server_.mailer().last_code(email);
    // Any code other than the right one will do.
    const std::string wrong = code == "0000" ? "0001" : "0000";
    const std::string guess =
        R"({"email":")" + email + R"(","code":")" + wrong + R"(","code_verifier":")" + kVerifier + R"("})";
    const auto statuses = all_at_once([&](int t) { return instance(t).verify_email(guess); });
    EXPECT_EQ(statuses.count(400), c.judged) << c.what;
    EXPECT_EQ(statuses.count(429), kThreads - c.judged) << c.what;
    // The right code is refused too once a limit is reached.
    const std::string right =
        R"({"email":")" + email + R"(","code":")" + code + R"(","code_verifier":")" + kVerifier + R"("})";
    EXPECT_EQ(server_.api().verify_email(right).status, 429) << c.what;
  }
}

TEST_F(SharedDatabase, SignInMessagesAskedAtOnceStayWithinEachLimit) {
  struct Case {
    const char* what;
    Limits limits;
    bool one_address;  // every thread asks for the same address
    std::size_t sent;
  };
  Limits per_address, per_client, overall;
  per_address.mails_per_address = 3;
  per_client.mails_per_client = 4;
  overall.mails_overall = 2;
  const Case cases[] = {
      {"one address from one client", per_address, true, 3},
      {"many addresses from one client", per_client, false, 4},
      {"in all", overall, false, 2},
  };
  int round = 0;
  for (const Case& c : cases) {
    set_limits(c.limits);
    // A new hour for each case, so that the messages of the one before do not count.
    server_.clock().advance(2 * 3600);
    const std::string prefix = "mail" + std::to_string(round++);
    const auto statuses = all_at_once([&](int t) {
      const std::string email = prefix + (c.one_address ? "" : "-" + std::to_string(t)) + "@example.com";
      return instance(t).start_email(R"({"email":")" + email + R"(","code_challenge":")" + kChallenge + R"("})",
                                     "192.0.2.50");
    });
    EXPECT_EQ(statuses.count(200), c.sent) << c.what;
    EXPECT_EQ(statuses.count(429), kThreads - c.sent) << c.what;
  }
}

}  // namespace
}  // namespace tarnvelle::server::testing
