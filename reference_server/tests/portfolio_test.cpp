// Portfolio reads and saves, isolation between users, restarts, concurrent saves, and
// the refusal of malformed and oversized bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

std::string holding(const std::string& id, const std::string& code, double quantity,
                    double price = 10, const std::string& extra = "") {
  std::string text = "{";
  if (!id.empty()) text += R"("id":")" + id + R"(",)";
  text += R"("market":"US","sector":"Information Technology","code":")" + code +
          R"(","broker":"Interactive Brokers","average_price":8,"quantity":)" +
          std::to_string(quantity) + R"(,"current_price":)" + std::to_string(price) + extra + "}";
  return text;
}

std::string payload(const std::vector<std::string>& holdings, const std::string& cash = "") {
  std::string text = R"({"holdings":[)";
  for (std::size_t i = 0; i < holdings.size(); ++i) text += (i ? "," : "") + holdings[i];
  return text + R"(],"cash_balances":[)" + cash + R"(],"snapshot_source":"desktop-linux"})";
}

TEST(Portfolio, NewUserHasAnEmptyPortfolio) {
  TestServer server;
  auto http = server.client();
  auto read = http.Get("/v1/portfolio", bearer(server.sign_in("new@example.com")));
  ASSERT_EQ(read->status, 200);
  simdjson::dom::parser parser;
  auto portfolio = parse(parser, read->body);
  EXPECT_EQ(portfolio["holdings"].get_array().size(), 0u);
  EXPECT_EQ(portfolio["cash_balances"].get_array().size(), 0u);
  EXPECT_EQ(portfolio["total_market_value_usd"].get_double().value(), 0);
  EXPECT_EQ(portfolio["total_cash_usd"].get_double().value(), 0);
  EXPECT_EQ(portfolio["by_holding_broker"].get_array().size(), 0u);
}

TEST(Portfolio, SaveKeepsSentIdsGivesMissingOnesAndValuesRows) {
  TestServer server;
  auto http = server.client();
  const auto auth = bearer(server.sign_in("val@example.com"));
  const std::string cash =
      R"({"id":null,"broker":"Futu Securities","original_cash":1000,"currency":"HKD","fx_to_usd":0.128})";
  auto saved = http.Put("/v1/portfolio", auth,
                        payload({holding("keep-me", "AAPL", 3, 20, R"(,"note":"long term","unknown":1)"),
                                 holding("", "MSFT", 1, 40)},
                                cash),
                        "application/json");
  ASSERT_EQ(saved->status, 200) << saved->body;
  simdjson::dom::parser parser;
  auto portfolio = parse(parser, saved->body);
  EXPECT_EQ(portfolio["revision"].get_int64().value(), 1);
  auto rows = portfolio["holdings"].get_array();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(0)["id"].get_string().value(), "keep-me");
  EXPECT_EQ(rows.at(0)["note"].get_string().value(), "long term");
  EXPECT_EQ(rows.at(0)["market_value_usd"].get_double().value(), 60);
  EXPECT_EQ(rows.at(0)["bought_cost_usd"].get_double().value(), 24);
  EXPECT_EQ(rows.at(0)["day_change_percent"].is_null(), true);
  EXPECT_EQ(rows.at(1)["id"].get_string().value().size(), 36u);
  auto balance = portfolio["cash_balances"].at(0);
  EXPECT_EQ(balance["id"].get_string().value().size(), 36u);
  EXPECT_DOUBLE_EQ(balance["cash_usd"].get_double().value(), 128);
  EXPECT_DOUBLE_EQ(portfolio["total_cash_usd"].get_double().value(), 128);
  EXPECT_EQ(portfolio["total_market_value_usd"].get_double().value(), 100);
  EXPECT_EQ(portfolio["by_market"].at(0)["label"].get_string().value(), "US");
  EXPECT_EQ(portfolio["by_holding_broker"].at(0)["label"].get_string().value(), "Interactive Brokers");
  EXPECT_EQ(portfolio["by_sector"].at(0)["value_usd"].get_double().value(), 100);

  // A later read gives the stored state with the same ids.
  const std::string given_id(rows.at(1)["id"].get_string().value());
  auto read = http.Get("/v1/portfolio", auth);
  simdjson::dom::parser second;
  auto again = parse(second, read->body);
  EXPECT_EQ(again["revision"].get_int64().value(), 1);
  EXPECT_EQ(again["holdings"].at(1)["id"].get_string().value(), given_id);
}

TEST(Portfolio, UsersSeeOnlyTheirOwnData) {
  TestServer server;
  auto http = server.client();
  const auto alice = bearer(server.sign_in("alice@example.com"));
  const auto bob = bearer(server.sign_in("bob@example.com"));
  ASSERT_EQ(http.Put("/v1/portfolio", alice, payload({holding("a1", "AAPL", 5)}), "application/json")->status, 200);
  ASSERT_EQ(http.Post("/v1/brokerages", alice, R"({"name":"Alice Bank"})", "application/json")->status, 201);
  ASSERT_EQ(http.Post("/v1/transactions", alice,
                      R"({"broker":"IB","market":"US","code":"NVDA","transaction_type":"BUY","quantity":1,"price":100,"commission":0,"currency":"USD","sector":"","sub_sector":"","traded_at":"2024-06-03T10:00:00+00:00","reason":""})",
                      "application/json")->status, 201);

  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, http.Get("/v1/portfolio", bob)->body)["holdings"].get_array().size(), 0u);
  EXPECT_EQ(parse(parser, http.Get("/v1/transactions", bob)->body).get_array().size(), 0u);
  EXPECT_EQ(http.Get("/v1/brokerages", bob)->body.find("Alice Bank"), std::string::npos);
  EXPECT_NE(http.Get("/v1/brokerages", alice)->body.find("Alice Bank"), std::string::npos);
  // Bob may use the same brokerage name for himself.
  EXPECT_EQ(http.Post("/v1/brokerages", bob, R"({"name":"alice bank"})", "application/json")->status, 201);
  auto history = parse(parser, http.Get("/v1/analytics/performance-history?since_revision=0", bob)->body);
  EXPECT_EQ(history["revision"].get_int64().value(), 0);
  EXPECT_EQ(history["transaction_count"].get_int64().value(), 0);
}

TEST(Portfolio, RestartKeepsDataAndSessions) {
  TestServer server;
  const std::string token = server.sign_in("keep@example.com");
  {
    auto http = server.client();
    ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), payload({holding("k1", "AAPL", 7)}), "application/json")->status, 200);
  }
  server.restart();
  auto http = server.client();
  auto read = http.Get("/v1/portfolio", bearer(token));
  ASSERT_EQ(read->status, 200) << read->body;
  simdjson::dom::parser parser;
  auto portfolio = parse(parser, read->body);
  EXPECT_EQ(portfolio["revision"].get_int64().value(), 1);
  EXPECT_EQ(portfolio["holdings"].at(0)["id"].get_string().value(), "k1");
  EXPECT_EQ(portfolio["holdings"].at(0)["quantity"].get_double().value(), 7);
}

TEST(Portfolio, ConcurrentSavesGetStrictlyIncreasingRevisionsAndTheLastStateStays) {
  TestServer server;
  const std::string token = server.sign_in("race@example.com");
  constexpr int kSaves = 20;
  std::vector<std::int64_t> revisions(kSaves, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSaves; ++i) {
    threads.emplace_back([&, i] {
      auto http = server.client();
      auto saved = http.Put("/v1/portfolio", bearer(token),
                            payload({holding("row", "AAPL", i + 1)}), "application/json");
      if (!saved || saved->status != 200) return;
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      if (parser.parse(saved->body).get(root)) return;
      const double quantity = root["holdings"].at(0)["quantity"].get_double().value();
      // Each reply shows its own payload under its own revision.
      if (quantity == i + 1) revisions[i] = root["revision"].get_int64().value();
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::int64_t> distinct(revisions.begin(), revisions.end());
  ASSERT_EQ(distinct.size(), static_cast<std::size_t>(kSaves));
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), kSaves);
  const int last = static_cast<int>(std::find(revisions.begin(), revisions.end(), kSaves) - revisions.begin());

  auto http = server.client();
  simdjson::dom::parser parser;
  auto portfolio = parse(parser, http.Get("/v1/portfolio", bearer(token))->body);
  EXPECT_EQ(portfolio["revision"].get_int64().value(), kSaves);
  EXPECT_EQ(portfolio["holdings"].at(0)["quantity"].get_double().value(), last + 1);
}

TEST(Portfolio, MalformedBodiesAreRefusedAndChangeNothing) {
  TestServer server;
  auto http = server.client();
  const auto auth = bearer(server.sign_in("bad@example.com"));
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"", "The request body is not valid JSON."},
      {"{\"holdings\":[", "The request body is not valid JSON."},
      {R"({"cash_balances":[]})", "missing field `holdings`"},
      {R"({"holdings":[{"sector":"","code":"X","broker":"B"}],"cash_balances":[]})", "missing field `market`"},
      {R"({"holdings":[{"market":"US","sector":"","code":"X","broker":"B","quantity":"3"}],"cash_balances":[]})",
       "invalid type: string \"3\", expected f64"},
      {R"({"holdings":{},"cash_balances":[]})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto result = http.Put("/v1/portfolio", auth, c.body, "application/json");
    EXPECT_EQ(result->status, 400) << c.body;
    EXPECT_EQ(error_of(result), c.error) << c.body;
  }
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, http.Get("/v1/portfolio", auth)->body)["revision"].get_int64().value(), 0);
}

TEST(Portfolio, OversizedBodiesGet413WithAnErrorText) {
  TestServer server(64 * 1024);
  auto http = server.client();
  const auto auth = bearer(server.sign_in("big@example.com"));
  std::vector<std::string> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(holding("id-" + std::to_string(i), "AAPL", 1));
  auto result = http.Put("/v1/portfolio", auth, payload(rows), "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_EQ(error_of(result), "The request is too large.");
}

TEST(Portfolio, RowLimitsRefuseWithATextAndKeepTheStoredState) {
  TestServer server;
  Limits limits;
  limits.holdings_per_save = 3;
  limits.balances_per_save = 2;
  limits.transactions_per_account = 2;
  limits.brokerages_per_account = 1;
  server.api().set_limits(limits);
  const std::string token = server.sign_in("rows@example.com");
  auto http = server.client();
  const std::string cash =
      R"({"broker":"Futu Securities","original_cash":1,"currency":"USD","fx_to_usd":1})";

  ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), payload({holding("", "A", 1), holding("", "B", 1),
                                                              holding("", "C", 1)}, cash + "," + cash),
                     "application/json")->status, 200);
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {payload({holding("", "A", 1), holding("", "B", 1), holding("", "C", 1), holding("", "D", 1)}),
       "A portfolio can hold at most 3 holdings; this one has 4."},
      {payload({}, cash + "," + cash + "," + cash), "A portfolio can hold at most 2 cash balances; this one has 3."},
  };
  for (const auto& c : cases) {
    auto refused = http.Put("/v1/portfolio", bearer(token), c.body, "application/json");
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(error_of(refused), c.error);
  }
  simdjson::dom::parser parser;
  auto kept = parse(parser, http.Get("/v1/portfolio", bearer(token))->body);
  EXPECT_EQ(kept["revision"].get_int64().value(), 1);
  EXPECT_EQ(kept["holdings"].get_array().size(), 3u);

  const std::string trade =
      R"({"broker":"Interactive Brokers","market":"US","code":"AAPL","transaction_type":"BUY","quantity":1,)"
      R"("price":10,"traded_at":"2024-06-03T10:00:00+08:00"})";
  EXPECT_EQ(http.Post("/v1/transactions", bearer(token), trade, "application/json")->status, 201);
  EXPECT_EQ(http.Post("/v1/transactions", bearer(token), trade, "application/json")->status, 201);
  auto third = http.Post("/v1/transactions", bearer(token), trade, "application/json");
  EXPECT_EQ(third->status, 413);
  EXPECT_EQ(error_of(third), "An account can keep at most 2 transactions.");

  EXPECT_EQ(http.Post("/v1/brokerages", bearer(token), R"({"name":"Own One"})", "application/json")->status, 201);
  auto second = http.Post("/v1/brokerages", bearer(token), R"({"name":"Own Two"})", "application/json");
  EXPECT_EQ(second->status, 413);
  EXPECT_EQ(error_of(second), "An account can keep at most 1 brokerages of its own.");
}

TEST(Portfolio, TheReplyCacheIsBoundedByBytes) {
  TestServer server;
  auto http = server.client();
  Limits limits;
  limits.reply_cache_bytes = 0;  // nothing kept while the sizes are measured
  server.api().set_limits(limits);
  // Five users whose portfolio replies differ in size, the largest past the whole cache.
  std::vector<std::pair<std::string, std::size_t>> users;
  for (int n : {20, 20, 20, 20, 400}) {
    const std::string email = "cache" + std::to_string(users.size()) + "@example.com";
    const std::string token = server.sign_in(email);
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i) rows.push_back(holding("", "C" + std::to_string(i), 1 + i));
    ASSERT_EQ(http.Put("/v1/portfolio", bearer(token), payload(rows), "application/json")->status, 200);
    users.emplace_back(token, 0);
  }
  for (auto& [token, size] : users) size = http.Get("/v1/portfolio", bearer(token))->body.size();
  EXPECT_EQ(server.api().cached_reply_bytes(), 0u);
  // Room for two and a half of the small replies.
  limits.reply_cache_bytes = users[0].second * 5 / 2;
  ASSERT_LT(limits.reply_cache_bytes, users[4].second);
  server.api().set_limits(limits);
  for (int round = 0; round < 2; ++round) {
    for (const auto& [token, size] : users) {
      auto read = http.Get("/v1/portfolio", bearer(token));
      ASSERT_EQ(read->status, 200);
      EXPECT_EQ(read->body.size(), size);
      EXPECT_LE(server.api().cached_reply_bytes(), limits.reply_cache_bytes);
    }
  }
  // The two small ones read last are kept; the large one never was.
  EXPECT_EQ(server.api().cached_reply_bytes(), users[2].second + users[3].second);
}

TEST(Portfolio, UnknownAddressesGetAJsonError) {
  TestServer server;
  auto http = server.client();
  auto result = http.Get("/v1/nothing-here");
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(error_of(result), "There is nothing at this address.");
}

}  // namespace
}  // namespace tarnvelle::server::testing
