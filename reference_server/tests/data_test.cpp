// Transactions and their effect on holdings, brokerages, catalogues, quotes and
// classifications, and the performance history with its status.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "reference_server/storage/seed.h"
#include "reference_server/tests/test_server.h"

namespace tarnvelle::server::testing {
namespace {

// Builds a transaction body for the standard broker, market and currency. std::to_string prints
// each double with six decimals, so a quantity of 10 is sent as 10.000000.
std::string trade(const std::string& type, double quantity, double price, double commission = 0,
                  const std::string& traded_at = "2024-06-03T10:00:00+08:00",
                  const std::string& code = "aapl") {
  return R"({"broker":"Interactive Brokers","market":"US","code":")" + code +
         R"(","transaction_type":")" + type + R"(","quantity":)" + std::to_string(quantity) +
         R"(,"price":)" + std::to_string(price) + R"(,"commission":)" + std::to_string(commission) +
         R"(,"currency":"USD","sector":"Information Technology","sub_sector":"Semiconductors","traded_at":")" +
         traded_at + R"(","reason":"test"})";
}

// Each test runs against a fresh server with one signed-in user, and auth_ carries that user's
// bearer header on every request.
class Signed : public ::testing::Test {
 protected:
  void SetUp() override { auth_ = bearer(server_.sign_in("trader@example.com")); }
  simdjson::dom::element get(const std::string& path) {
    auto http = server_.client();
    auto result = http.Get(path, auth_);
    EXPECT_EQ(result->status, 200) << path << " " << result->body;
    bodies_.push_back(result->body);
    // Parsed elements point into their parser's memory. Parsers and bodies are kept in deques
    // because emplace_back never moves existing deque entries, so every element returned earlier
    // in a test stays readable.
    return parse(parsers_.emplace_back(), bodies_.back());
  }
  httplib::Result post(const std::string& path, const std::string& body) {
    auto http = server_.client();
    return http.Post(path, auth_, body, "application/json");
  }

  TestServer server_;
  httplib::Headers auth_;
  std::deque<simdjson::dom::parser> parsers_;
  std::deque<std::string> bodies_;
};

TEST_F(Signed, TransactionsMoveTheHoldingAndRecordRevisions) {
  // The buy of 10 at 100 with a commission of 5 costs 1005 in all, which gives the 100.5 average
  // checked below.
  auto bought = post("/v1/transactions", trade("BUY", 10, 100, 5));
  ASSERT_EQ(bought->status, 201) << bought->body;
  simdjson::dom::parser parser;
  auto record = parse(parser, bought->body);
  EXPECT_EQ(record["id"].get_string().value().size(), 36u);
  EXPECT_EQ(record["code"].get_string().value(), "AAPL");
  EXPECT_EQ(record["transaction_type"].get_string().value(), "BUY");
  EXPECT_EQ(record["traded_at"].get_string().value(), "2024-06-03T10:00:00+08:00");

  auto portfolio = get("/v1/portfolio");
  EXPECT_EQ(portfolio["revision"].get_int64().value(), 1);
  auto row = portfolio["holdings"].at(0);
  EXPECT_EQ(row["code"].get_string().value(), "AAPL");
  EXPECT_EQ(row["quantity"].get_double().value(), 10);
  EXPECT_DOUBLE_EQ(row["average_price"].get_double().value(), 100.5);  // commission in the cost
  EXPECT_EQ(row["sub_sector"].get_string().value(), "Semiconductors");

  ASSERT_EQ(post("/v1/transactions", trade("BUY", 10, 120))->status, 201);
  row = get("/v1/portfolio")["holdings"].at(0);
  EXPECT_EQ(row["quantity"].get_double().value(), 20);
  // The second buy adds 1200 with no commission, so the average becomes 2205 / 20 = 110.25.
  EXPECT_DOUBLE_EQ(row["average_price"].get_double().value(), (1005.0 + 1200.0) / 20);

  ASSERT_EQ(post("/v1/transactions", trade("SELL", 5, 130))->status, 201);
  row = get("/v1/portfolio")["holdings"].at(0);
  EXPECT_EQ(row["quantity"].get_double().value(), 15);
  // A sell leaves the average cost unchanged and only lowers the quantity, here from 20 to 15.
  EXPECT_DOUBLE_EQ(row["average_price"].get_double().value(), (1005.0 + 1200.0) / 20);

  auto oversold = post("/v1/transactions", trade("SELL", 16, 130));
  EXPECT_EQ(oversold->status, 409);
  EXPECT_EQ(error_of(oversold), "You cannot sell more than you hold of this position.");
  // The refused sell of 16 against 15 held does not raise the revision, which stays at the three
  // accepted trades.
  EXPECT_EQ(get("/v1/portfolio")["revision"].get_int64().value(), 3);

  ASSERT_EQ(post("/v1/transactions", trade("SELL", 15, 130))->status, 201);
  auto closed = get("/v1/portfolio");
  EXPECT_EQ(closed["holdings"].get_array().size(), 0u);
  // Selling all 15 drops the holding from the list entirely. The revision and the transaction
  // count both reach four.
  EXPECT_EQ(closed["revision"].get_int64().value(), 4);
  EXPECT_EQ(get("/v1/transactions").get_array().size(), 4u);
}

TEST_F(Signed, ABuyInAnotherCurrencyThanTheHoldingIsRefused) {
  ASSERT_EQ(post("/v1/transactions", trade("BUY", 10, 100))->status, 201);
  std::string in_hkd = trade("BUY", 10, 780);
  // The 16 characters replaced are exactly "currency":"USD". The lower-case code checks that a
  // lower-case currency code is refused too when the holding is in USD.
  in_hkd.replace(in_hkd.find(R"("currency":"USD")"), 16, R"("currency":"hkd")");
  auto refused = post("/v1/transactions", in_hkd);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(error_of(refused), "This position is held in USD. Enter the trade in that currency.");
  auto row = get("/v1/portfolio")["holdings"].at(0);
  EXPECT_EQ(row["quantity"].get_double().value(), 10);
  EXPECT_EQ(row["average_price"].get_double().value(), 100);
  // After the refusal the holding keeps its quantity and average, and only the first trade is
  // recorded.
  EXPECT_EQ(get("/v1/transactions").get_array().size(), 1u);
}

TEST_F(Signed, TransactionValidation) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Each case must come back as 400 with exactly this text. A type outside BUY and SELL, a
  // quantity or price of zero or less, a negative commission, a trade time without an offset or on
  // an impossible date, a blank ticker, a missing field and a body that is not an object are each
  // refused.
  const Case cases[] = {
      {trade("HOLD", 1, 1), "The transaction type must be BUY or SELL."},
      {trade("BUY", 0, 1), "The quantity must be greater than 0."},
      {trade("BUY", -2, 1), "The quantity must be greater than 0."},
      {trade("BUY", 1, 0), "The price must be greater than 0."},
      {trade("BUY", 1, 1, -0.5), "The commission cannot be negative."},
      {trade("BUY", 1, 1, 0, "2024-06-03T10:00:00"), "The trade time must look like 2024-05-31T14:30:00+08:00."},
      {trade("BUY", 1, 1, 0, "2024-02-30T10:00:00+08:00"), "The trade time must look like 2024-05-31T14:30:00+08:00."},
      {trade("BUY", 1, 1, 0, "2024-06-03T10:00:00+08:00", " "), "Enter a ticker symbol."},
      {R"({"broker":"IB","market":"US","code":"X","transaction_type":"BUY","price":1,"traded_at":"2024-06-03T10:00:00Z"})",
       "missing field `quantity`"},
      {"[]", "The request body must be a JSON object."},
  };
  for (const auto& c : cases) {
    auto result = post("/v1/transactions", c.body);
    EXPECT_EQ(result->status, 400) << c.body;
    EXPECT_EQ(error_of(result), c.error) << c.body;
  }
  // None of the refused bodies may leave a transaction behind.
  EXPECT_EQ(get("/v1/transactions").get_array().size(), 0u);
}

TEST_F(Signed, SellingWhatIsNotHeldIsRefusedEvenInTinyAmounts) {
  // Even 1e-12 counts as selling more than the nothing held, so no tolerance lets a sell open a
  // position.
  for (const std::string quantity : {"5", "1e-12"}) {
    const std::string body =
        R"({"broker":"Interactive Brokers","market":"US","code":"MSFT","transaction_type":"SELL","quantity":)" +
        quantity +
        R"(,"price":10,"commission":0,"currency":"USD","sector":"","sub_sector":"","traded_at":"2024-06-03T10:00:00+08:00","reason":""})";
    auto refused = post("/v1/transactions", body);
    EXPECT_EQ(refused->status, 409) << quantity;
    EXPECT_EQ(error_of(refused), "You cannot sell more than you hold of this position.") << quantity;
  }
  // A refused sell leaves the revision at 0, so a refusal writes nothing.
  EXPECT_EQ(get("/v1/portfolio")["revision"].get_int64().value(), 0);
  EXPECT_EQ(get("/v1/transactions").get_array().size(), 0u);
}

TEST_F(Signed, TradesTooLargeToValueAreRefusedAndThePortfolioStaysReadable) {
  auto raw_trade = [](const std::string& quantity, const std::string& price) {
    return R"({"broker":"Interactive Brokers","market":"US","code":"AAPL","transaction_type":"BUY","quantity":)" +
           quantity + R"(,"price":)" + price +
           R"(,"commission":0,"currency":"USD","sector":"","sub_sector":"","traded_at":"2024-06-03T10:00:00+08:00","reason":""})";
  };
  // 1e200 × 1e200 = 1e400 is beyond the largest double, so the trade's value cannot be computed
  // and the request is refused with 400.
  auto endless = post("/v1/transactions", raw_trade("1e200", "1e200"));
  EXPECT_EQ(endless->status, 400);
  EXPECT_EQ(error_of(endless), "The quantity and price are too large.");

  // Each number fits, but the merged cost of the position would not.
  auto http = server_.client();
  // A quantity of 1e300 at an average of 1e10 puts the held cost at 1e310, which is already beyond
  // the largest double (about 1.8e308). Merging another 1e300 therefore cannot be recorded.
  const std::string held =
      R"({"holdings":[{"id":"big","market":"US","sector":"","code":"AAPL","broker":"Interactive Brokers","average_price":1e10,"quantity":1e300,"current_price":1}],"cash_balances":[]})";
  ASSERT_EQ(http.Put("/v1/portfolio", auth_, held, "application/json")->status, 200);
  auto merged = post("/v1/transactions", raw_trade("1", "1e300"));
  // This refusal is 409 rather than 400 because each number on its own is valid and only the merge
  // with the held position fails.
  EXPECT_EQ(merged->status, 409);
  EXPECT_EQ(error_of(merged), "This position would become too large to record.");

  auto portfolio = get("/v1/portfolio");
  EXPECT_EQ(portfolio["revision"].get_int64().value(), 1);
  EXPECT_EQ(portfolio["holdings"].at(0)["id"].get_string().value(), "big");
  EXPECT_EQ(portfolio["holdings"].at(0)["average_price"].get_double().value(), 1e10);
  EXPECT_EQ(get("/v1/transactions").get_array().size(), 0u);
  // The replaced portfolio counts as revision 1, and the history can still be read after the
  // refused merge.
  EXPECT_EQ(get("/v1/analytics/performance-history?since_revision=0")["revision"].get_int64().value(), 1);
}

TEST_F(Signed, BrokeragesAreUniquePerUserIgnoringCase) {
  // The name is stored with its surrounding spaces trimmed.
  auto created = post("/v1/brokerages", R"({"name":"  My Broker "})");
  ASSERT_EQ(created->status, 201);
  simdjson::dom::parser parser;
  EXPECT_EQ(parse(parser, created->body)["name"].get_string().value(), "My Broker");
  EXPECT_EQ(post("/v1/brokerages", R"({"name":"MY BROKER"})")->status, 409);
  // "interactive brokers" conflicts though this user never created it, so the case-insensitive
  // check also covers brokerages already in the user's list.
  EXPECT_EQ(post("/v1/brokerages", R"({"name":"interactive brokers"})")->status, 409);
  // A name that is blank after trimming, or a body with no name field, is refused with 400.
  EXPECT_EQ(post("/v1/brokerages", R"({"name":"   "})")->status, 400);
  EXPECT_EQ(post("/v1/brokerages", R"({"title":"x"})")->status, 400);
  auto list = get("/v1/brokerages").get_array();
  bool found = false;
  for (auto entry : list) {
    EXPECT_FALSE(entry["id"].get_string().value().empty());
    found = found || entry["name"].get_string().value() == "My Broker";
  }
  EXPECT_TRUE(found);
}

TEST_F(Signed, Catalogues) {
  auto languages = get("/v1/languages").get_array();
  std::vector<std::string> codes;
  for (auto language : languages) {
    codes.emplace_back(language["code"].get_string().value());
    EXPECT_FALSE(language["native_name"].get_string().value().empty());
    EXPECT_FALSE(language["locale"].get_string().value().empty());
    // A flag is made of two regional indicator symbols, each of which takes four bytes in UTF-8.
    EXPECT_EQ(language["flag"].get_string().value().size(), 8u);  // two regional indicators
  }
  // The language list has these seven codes in exactly this order.
  EXPECT_EQ(codes, (std::vector<std::string>{"zh-CN", "zh-TW", "ja-JP", "ko-KR", "en-US", "en-GB", "en-EU"}));

  auto currencies = get("/v1/currencies").get_array();
  ASSERT_GT(currencies.size(), 5u);
  EXPECT_EQ(currencies.at(0)["code"].get_string().value(), "USD");
  // USD comes first with a rate of 1, and every other rate must be positive.
  EXPECT_EQ(currencies.at(0)["fx_to_usd"].get_double().value(), 1);
  for (auto currency : currencies) EXPECT_GT(currency["fx_to_usd"].get_double().value(), 0);

  std::set<std::string> sectors;
  for (auto entry : get("/v1/gics-classifications").get_array()) {
    sectors.emplace(entry["sector_name"].get_string().value());
    EXPECT_FALSE(entry["sub_industry_name"].get_string().value().empty());
  }
  // The classification rows name exactly eleven distinct sectors.
  EXPECT_EQ(sectors.size(), 11u);
}

TEST_F(Signed, QuotesAndClassificationsFromTheDemoSource) {
  auto quote = get("/v1/market/stock?symbol=aapl&market=US");
  EXPECT_GT(quote["price"].get_double().value(), 0);
  EXPECT_GT(quote["previous_close"].get_double().value(), 0);
  EXPECT_EQ(quote["currency"].get_string().value(), "USD");
  EXPECT_EQ(quote["source"].get_string().value(), "demo");
  // A quote is dated by the test clock, and with the demo source the same symbol on the same day
  // always gives the same price.
  EXPECT_EQ(quote["date"].get_string().value(), "2024-06-03");
  // The currency follows the market, so a Hong Kong symbol is quoted in HKD.
  EXPECT_EQ(get("/v1/market/stock?symbol=0700&market=HK")["currency"].get_string().value(), "HKD");

  // The same request on the same day gives the same price.
  EXPECT_EQ(get("/v1/market/stock?symbol=XYZ&market=US")["price"].get_double().value(),
            get("/v1/market/stock?symbol=XYZ&market=US")["price"].get_double().value());

  auto classification = get("/v1/market/stock-classification?symbol=AAPL&market=US");
  EXPECT_EQ(classification["sector_name"].get_string().value(), "Information Technology");
  EXPECT_EQ(classification["sector"].get_string().value(), "Information Technology");
  EXPECT_EQ(classification["sub_industry_name"].get_string().value(),
            "Technology Hardware, Storage & Peripherals");

  auto http = server_.client();
  // An empty symbol or a missing market is refused with 400.
  EXPECT_EQ(http.Get("/v1/market/stock?symbol=&market=US", auth_)->status, 400);
  EXPECT_EQ(http.Get("/v1/market/stock?symbol=AAPL", auth_)->status, 400);
}

TEST_F(Signed, PerformanceStatusMovesFromNoTransactionsToReady) {
  auto empty = get("/v1/analytics/performance-history?since_revision=0");
  // With no trades the reply has no eligible_from field, while an empty current snapshot at
  // revision 0 is still sent.
  EXPECT_EQ(empty["status"].get_string().value(), "no_transactions");
  EXPECT_EQ(empty["transaction_count"].get_int64().value(), 0);
  EXPECT_TRUE(empty["eligible_from"].error() == simdjson::NO_SUCH_FIELD);
  EXPECT_EQ(empty["current_snapshot"]["revision"].get_int64().value(), 0);

  // A first trade today: one day of history is not enough.
  ASSERT_EQ(post("/v1/transactions", trade("BUY", 10, 100, 0, "2024-06-03T09:30:00-04:00"))->status, 201);
  // 09:30 at -04:00 is 13:30 UTC on 2024-06-03, so the trade, eligible_from and the current
  // snapshot all fall on that day.
  auto first = get("/v1/analytics/performance-history?since_revision=0");
  EXPECT_EQ(first["status"].get_string().value(), "insufficient_history");
  EXPECT_EQ(first["eligible_from"].get_string().value(), "2024-06-03");
  EXPECT_EQ(first["transaction_count"].get_int64().value(), 1);
  EXPECT_EQ(first["revision"].get_int64().value(), 1);
  EXPECT_EQ(first["current_snapshot"]["date"].get_string().value(), "2024-06-03");
  EXPECT_EQ(first["current_snapshot"]["payload"]["holdings"].at(0)["code"].get_string().value(), "AAPL");

  // A week later there is a valuation for every market day since.
  server_.clock().advance(7 * 86400);
  auto later = get("/v1/analytics/performance-history?since_revision=0");
  EXPECT_EQ(later["status"].get_string().value(), "ready");
  std::set<std::string> days;
  for (auto snapshot : later["snapshots"].get_array()) days.emplace(snapshot["date"].get_string().value());
  // The six dates are the weekdays from June 3 to June 10. The weekend of June 8 and 9 has no
  // valuation.
  EXPECT_EQ(days, (std::set<std::string>{"2024-06-03", "2024-06-04", "2024-06-05", "2024-06-06",
                                         "2024-06-07", "2024-06-10"}));
  // Daily valuations use that day's close, not the saved price.
  auto last = later["snapshots"].at(later["snapshots"].get_array().size() - 1);
  EXPECT_NE(last["payload"]["holdings"].at(0)["current_price"].get_double().value(), 100);
  auto benchmark = later["benchmark"].get_array();
  ASSERT_GT(benchmark.size(), 5u);
  EXPECT_EQ(benchmark.at(benchmark.size() - 1)["date"].get_string().value(), "2024-06-10");

  // since_revision=1 returns only snapshots written after revision 1, and benchmark_from cuts the
  // benchmark series so it starts on that date.
  auto since = get("/v1/analytics/performance-history?since_revision=1&benchmark_from=2024-06-07");
  EXPECT_EQ(since["benchmark"].at(0)["date"].get_string().value(), "2024-06-07");
  for (auto snapshot : since["snapshots"].get_array()) EXPECT_GT(snapshot["revision"].get_int64().value(), 1);

  auto performance = get("/v1/analytics/performance?from=2024-06-01");
  ASSERT_GT(performance["account"].get_array().size(), 2u);
  EXPECT_EQ(performance["account"].at(0)["date"].get_string().value(), "2024-06-03");
  // The account series starts at the first traded day at 0 percent, which makes it the base the
  // later values are measured against.
  EXPECT_EQ(performance["account"].at(0)["value_percent"].get_double().value(), 0);
  EXPECT_GT(performance["spx"].get_array().size(), 2u);

  auto http = server_.client();
  // A negative revision, or a benchmark_from that is not a date, is refused with 400.
  EXPECT_EQ(http.Get("/v1/analytics/performance-history?since_revision=-1", auth_)->status, 400);
  EXPECT_EQ(http.Get("/v1/analytics/performance-history?since_revision=0&benchmark_from=June", auth_)->status, 400);
}

TEST_F(Signed, PerformanceHistoryBeyondItsRowBoundIsRefusedWithAText) {
  // Three holdings, then two weeks: ten market days of valuations of three rows each.
  for (const char* code : {"aapl", "msft", "nvda"}) {
    ASSERT_EQ(post("/v1/transactions", trade("BUY", 10, 100, 0, "2024-06-03T09:30:00-04:00", code))->status, 201);
  }
  server_.clock().advance(14 * 86400);
  struct Case {
    std::size_t most_rows;
    int status;
  };
  // About thirty valuation rows exist, so a bound of 200 or more passes, while a bound of 20 or 1
  // is refused with 413. Each pass sets a fresh Limits, leaving every other limit at its default.
  for (const Case& c : {Case{100000, 200}, Case{200, 200}, Case{20, 413}, Case{1, 413}}) {
    Limits limits;
    limits.history_rows_per_reply = c.most_rows;
    server_.api().set_limits(limits);
    auto http = server_.client();
    for (const char* path : {"/v1/analytics/performance-history?since_revision=0",
                             "/v1/analytics/performance?from=2024-06-01"}) {
      auto result = http.Get(path, auth_);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, c.status) << path << " at most " << c.most_rows << " rows: " << result->body;
      // The refusal text has to state the bound that was applied, here through its "at most N"
      // wording.
      if (c.status == 413) {
        EXPECT_NE(error_of(result).find("The performance history is too large to send"), std::string::npos)
            << result->body;
        EXPECT_NE(error_of(result).find("at most " + std::to_string(c.most_rows)), std::string::npos);
      }
    }
  }
}

TEST(DemoSeed, MakesAFullAccountOnce) {
  TestServer server;
  auto seeded = seed_demo(server.api());
  ASSERT_TRUE(seeded) << seeded.error();
  // seed_demo returns the address of the account it filled, which is then signed in as an ordinary
  // user.
  EXPECT_EQ(*seeded, "demo@tarnvelle.local");
  const auto auth = bearer(server.sign_in("demo@tarnvelle.local"));
  auto http = server.client();
  simdjson::dom::parser parser;
  auto portfolio = parse(parser, http.Get("/v1/portfolio", auth)->body);
  const std::int64_t revision = portfolio["revision"].get_int64().value();
  std::set<std::string> markets, currencies;
  for (auto row : portfolio["holdings"].get_array()) markets.emplace(row["market"].get_string().value());
  for (auto row : portfolio["cash_balances"].get_array()) currencies.emplace(row["currency"].get_string().value());
  EXPECT_GE(markets.size(), 4u);
  EXPECT_GE(currencies.size(), 4u);
  EXPECT_GT(portfolio["total_market_value_usd"].get_double().value(), 0);

  simdjson::dom::parser history_parser;
  auto history = parse(history_parser, http.Get("/v1/analytics/performance-history?since_revision=0", auth)->body);
  EXPECT_EQ(history["status"].get_string().value(), "ready");
  // The seeded account has ten transactions and over 240 daily snapshots, with holdings in at
  // least four markets and cash in at least four currencies.
  EXPECT_EQ(history["transaction_count"].get_int64().value(), 10);
  EXPECT_GT(history["snapshots"].get_array().size(), 240u);  // a year of market days
  EXPECT_NE(http.Get("/v1/brokerages", auth)->body.find("Family Account"), std::string::npos);

  // Seeding a second time succeeds but leaves the portfolio revision as it was, so seeding is done
  // only once per account.
  ASSERT_TRUE(seed_demo(server.api()));
  simdjson::dom::parser again;
  EXPECT_EQ(parse(again, http.Get("/v1/portfolio", auth)->body)["revision"].get_int64().value(), revision);
}

}  // namespace
}  // namespace tarnvelle::server::testing
