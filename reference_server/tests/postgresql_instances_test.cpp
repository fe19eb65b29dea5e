// Two tarnvelle-server processes on one PostgreSQL database: what one instance decides holds
// for the other (revisions, trades, codes used once, wrong tries and mail limits counted
// together), and both come up when started together on an empty database.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "reference_server/tests/postgresql_instances.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// Runs `call(i)` for i in [0, count) on threads of their own, all at once.
void in_parallel(int count, const std::function<void(int)>& call) {
  // Every thread spins on this flag until all of them exist, so the calls begin as close together
  // as possible; without it the first threads could finish before the last ones were made, and the
  // races the cases look for would not happen.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // The index is captured by value because the loop variable moves on; `go` and `call` are taken
    // by reference, which holds because every thread is joined before the function returns.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      call(i);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
}

// Gives the string under "error" in a JSON answer for comparisons and failure messages; it falls
// back to the whole body when the body does not parse or has no string "error", and to "no answer"
// when the request got no response.
std::string error_text(const httplib::Result& result) {
  if (!result) return "no answer";
  simdjson::dom::parser parser;
  auto error = parser.parse(result->body)["error"].get_string();
  return error.error() ? result->body : std::string(error.value());
}

class TwoInstances : public PostgresqlInstances {};

TEST_F(TwoInstances, ShareOneDatabase) {
  // Started together on an empty database: both migrate it, neither fails.
  ASSERT_TRUE(start(2));
  for (int instance = 0; instance < 2; ++instance) {
    auto health = client(instance).Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << instance;
  }

  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"parallel saves get distinct increasing revisions and the last one stands",
       [&] {
         const std::string token = sign_in(0, "saves@example.com");
         ASSERT_FALSE(token.empty());
         constexpr int kSaves = 12;
         std::mutex mutex;
         std::map<std::int64_t, int> quantity_of_revision;
         // Save i goes to instance i % 2 and gives every holding the quantity i + 1, so a revision
         // can be tied back to the save that got it: save 0 has quantity 1 on instance 0, and save
         // 5 has quantity 6 on instance 1.
         in_parallel(kSaves, [&](int i) {
           auto saved = client(i % 2).Put("/v1/portfolio", bearer(token), portfolio_body(3, i + 1), "application/json");
           ASSERT_TRUE(saved);
           ASSERT_EQ(saved->status, 200) << saved->body;
           simdjson::dom::parser parser;
           const std::int64_t revision = parser.parse(saved->body)["revision"].get_int64().value();
           std::lock_guard<std::mutex> lock(mutex);
           // emplace returns false when the revision is already a key, which is how two saves
           // given the same revision by different instances would show.
           EXPECT_TRUE(quantity_of_revision.emplace(revision, i + 1).second) << "revision " << revision << " twice";
         });
         ASSERT_EQ(quantity_of_revision.size(), static_cast<std::size_t>(kSaves));
         // The map is ordered by revision, so rbegin gives the highest one; if save 7 got the top
         // revision, both instances must then read that revision with quantity 8.
         const auto [last_revision, last_quantity] = *quantity_of_revision.rbegin();
         for (int instance = 0; instance < 2; ++instance) {
           auto read = client(instance).Get("/v1/portfolio", bearer(token));
           ASSERT_EQ(read->status, 200);
           simdjson::dom::parser parser;
           auto root = parser.parse(read->body);
           EXPECT_EQ(root["revision"].get_int64().value(), last_revision) << instance;
           EXPECT_EQ(root["holdings"].at(0)["quantity"].get_double().value(), last_quantity) << instance;
         }
       }},
      {"parallel trades keep every effect",
       [&] {
         const std::string token = sign_in(1, "trades@example.com");
         ASSERT_FALSE(token.empty());
         constexpr int kTrades = 10;
         const std::string trade =
             R"({"broker":"IB","market":"US","code":"NVDA","transaction_type":"BUY","quantity":1,"price":100,)"
             R"("commission":0,"currency":"USD","sector":"","sub_sector":"","traded_at":"2024-06-03T10:00:00+00:00","reason":""})";
         // Ten one-share buys, split five and five between the instances; each must be answered
         // 201.
         in_parallel(kTrades, [&](int i) {
           auto made = client(i % 2).Post("/v1/transactions", bearer(token), trade, "application/json");
           ASSERT_TRUE(made);
           EXPECT_EQ(made->status, 201) << made->body;
         });
         for (int instance = 0; instance < 2; ++instance) {
           simdjson::dom::parser parser;
           auto listed = client(instance).Get("/v1/transactions", bearer(token));
           EXPECT_EQ(parser.parse(listed->body).get_array().size(), static_cast<std::size_t>(kTrades));
           auto read = client(instance).Get("/v1/portfolio", bearer(token));
           double quantity = 0;
           // Quantities are summed over every NVDA holding, so the total must be ten however the
           // holdings are split into rows.
           for (auto holding : parser.parse(read->body)["holdings"].get_array()) {
             if (holding["code"].get_string().value() == "NVDA") quantity += holding["quantity"].get_double().value();
           }
           EXPECT_EQ(quantity, kTrades) << instance;
         }
       }},
      {"one sign-in code or link exchanged on both instances at once succeeds once",
       [&] {
         const std::string email = "once@example.com";
         ASSERT_EQ(client(0).Post("/v1/auth/email/start", start_body(email), "application/json")->status, 200);
         const std::string link = last_link_code(email);
         ASSERT_FALSE(link.empty());
         std::atomic<int> taken{0};
         // Both instances get the same link code at once; `taken` counts the 200 answers, and
         // exactly one may win.
         in_parallel(2, [&](int i) {
           auto exchanged = client(i).Post("/v1/auth/native/exchange", exchange_body(link), "application/json");
           if (exchanged && exchanged->status == 200) ++taken;
         });
         EXPECT_EQ(taken.load(), 1);

         // A fresh start through the other instance sends a new code; last_code reads the newest
         // code sent to the address by either instance.
         ASSERT_EQ(client(1).Post("/v1/auth/email/start", start_body(email), "application/json")->status, 200);
         const std::string code = last_code(email);
         taken = 0;
         in_parallel(2, [&](int i) {
           auto verified = client(i).Post("/v1/auth/email/code", code_body(email, code), "application/json");
           if (verified && verified->status == 200) ++taken;
         });
         EXPECT_EQ(taken.load(), 1);
       }},
      {"ten wrong guesses at once on both instances count at most five",
       [&] {
         const std::string email = "guess@example.com";
         ASSERT_EQ(client(0).Post("/v1/auth/email/start", start_body(email), "application/json")->status, 200);
         const std::string code = last_code(email);
         // Any four-digit code that differs from the real one: "0000", unless "0000" is the real
         // code.
         const std::string wrong = code == "0000" ? "0001" : "0000";
         std::atomic<int> judged{0};
         std::atomic<int> refused{0};
         in_parallel(10, [&](int i) {
           auto answer = client(i % 2).Post("/v1/auth/email/code", code_body(email, wrong), "application/json");
           ASSERT_TRUE(answer);
           // A 400 with exactly this text is a guess that was judged; a 429 is a refusal; the two
           // counts together must cover all ten answers.
           if (answer->status == 400 && error_text(answer) == "The code is not correct.") ++judged;
           if (answer->status == 429) ++refused;
         });
         EXPECT_LE(judged.load(), 5);
         EXPECT_EQ(judged.load() + refused.load(), 10);
         // Five wrong tries were made between them: the right code no longer helps.
         auto right = client(1).Post("/v1/auth/email/code", code_body(email, code), "application/json");
         EXPECT_EQ(right->status, 429) << right->body;
       }},
      {"an address's hourly messages are counted across instances",
       [&] {
         const std::string email = "limited@example.com";
         std::atomic<int> sent{0};
         std::atomic<int> refused{0};
         // Eight starts for one address, alternating instances: five get through and three are
         // refused. If each instance counted only its own starts, each would see four and refuse
         // none.
         in_parallel(8, [&](int i) {
           auto started = client(i % 2).Post("/v1/auth/email/start", start_body(email), "application/json");
           ASSERT_TRUE(started);
           if (started->status == 200) ++sent;
           if (started->status == 429) ++refused;
         });
         EXPECT_EQ(sent.load(), 5);
         EXPECT_EQ(refused.load(), 3);
       }},
  };
  // SCOPED_TRACE adds the case's name to any failure inside it; the cases run in order on the same
  // two instances, each with its own address, so their codes and counts do not mix.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

}  // namespace
}  // namespace tarnvelle::server::testing
