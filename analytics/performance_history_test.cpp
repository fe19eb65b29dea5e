/*
 * Checks calculate_performance_history against hand-worked figures. Small builders make snapshots
 * of stock lines and cash balances, and `series` flattens a result into exact text. via_views
 * sends the same inputs through JSON writing, parsing and the view readers, so both overloads must
 * give identical JSON. WorkedExample traces one full history, and Cases walks a table of
 * bucketing, filtering and pricing rules. The last two tests cover how lines are matched between
 * snapshots and when a later snapshot's rates and prices count.
 */
#include "analytics/performance_history.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnvelle {
namespace {

// One stock line of a snapshot. The rate defaults to 1, so most cases value a line at quantity
// times price.
struct Line {
  std::string code;
  double quantity;
  double price;
  double fx_to_usd = 1;
};

// Every line shares one market, sector and broker, so the lines of two snapshots match by code
// alone unless a test edits these fields afterwards.
HoldingInput stock(const Line& line) {
  HoldingInput h;
  h.market = "US";
  h.sector = "Tech";
  h.code = line.code;
  h.broker = "Lantern";
  h.quantity = line.quantity;
  h.current_price = line.price;
  h.fx_to_usd = line.fx_to_usd;
  return h;
}

// The currency defaults to USD. The test that matches cash across snapshots passes it explicitly,
// in differing case and spacing.
CashBalanceInput cash(double amount, double rate, std::string currency = "USD") {
  CashBalanceInput c;
  c.broker = "Lantern";
  c.original_cash = amount;
  c.currency = std::move(currency);
  c.fx_to_usd = rate;
  return c;
}

// Lines become holdings in their given order, and balances are taken as given. Nothing is sorted,
// so input order decides the cases where a later duplicate wins.
PerformanceHistorySnapshotDto snapshot(std::int64_t revision, std::string date,
                                       std::vector<Line> lines,
                                       std::vector<CashBalanceInput> balances = {}) {
  PerformanceHistorySnapshotDto s;
  s.revision = revision;
  s.date = std::move(date);
  for (const Line& line : lines) s.payload.holdings.push_back(stock(line));
  s.payload.cash_balances = std::move(balances);
  return s;
}

// "day:value" pairs, values in shortest round-trip form, so exact figures are compared.
std::string series(const std::vector<PerformancePoint>& points) {
  // An empty list gives an empty string, which is how the case table writes a series with no
  // points.
  std::string out;
  for (const auto& p : points) {
    if (!out.empty()) out += " ";
    out += p.date + ":" + json::format_number(p.value_percent);
  }
  return out;
}

// The same calculation over views: the records are written as JSON, parsed and read as
// views, as the bridge command does.
PerformanceResponse via_views(const std::vector<PerformanceHistorySnapshotDto>& snapshots,
                              const std::vector<BenchmarkHistoryPointDto>& benchmark,
                              const std::string& from,
                              const std::optional<std::string>& eligible_from) {
  // Both arrays go into one object, so a single parse yields both. Every record is written through
  // the records' own write overloads.
  json::Writer out;
  out.begin_object().key("snapshots").begin_array();
  for (const auto& s : snapshots) write(out, s);
  out.end_array().key("benchmark").begin_array();
  for (const auto& p : benchmark) write(out, p);
  out.end_array().end_object();
  // The views point into this parser's document, so the calculation runs here while the parser is
  // alive, and only its result leaves the function.
  simdjson::dom::parser parser;
  auto root = json::parse(parser, out.text());
  EXPECT_TRUE(root) << root.error();
  auto snapshot_views = read_performance_history_snapshot_views(*json::member(*root, "snapshots"));
  auto benchmark_views = read_benchmark_point_views(*json::member(*root, "benchmark"));
  EXPECT_TRUE(snapshot_views && benchmark_views);
  return calculate_performance_history(*snapshot_views, *benchmark_views, from, eligible_from);
}

// Tuesday-to-Thursday closes. From the first close of 100 the series reads 0, then 102/100 - 1 =
// 2% and 99/100 - 1 = -1%, which is the spx column of most cases.
const std::vector<BenchmarkHistoryPointDto> three_days = {
    {"2024-01-02", 100}, {"2024-01-03", 102}, {"2024-01-04", 99}};

// Account trace: 100 held on day one (10 A at 10) is worth 110 at day two's prices, a 10% period.
// The 210 held on day two (10 A at 11, 5 B at 20) is worth 120 + 90 = 210 at day three's prices, a
// 0% period. Chaining 1.1 x 1.0 - 1 keeps 10% on day three; the trailing digits are floating-point
// rounding made visible by shortest round-trip formatting.
TEST(PerformanceHistory, WorkedExample) {
  std::vector<PerformanceHistorySnapshotDto> snapshots = {
      snapshot(1, "2024-01-02", {{"A", 10, 10}}),
      snapshot(2, "2024-01-03", {{"A", 10, 11}, {"B", 5, 20}}),
      snapshot(3, "2024-01-04", {{"A", 10, 12}, {"B", 5, 18}}),
  };
  auto result = calculate_performance_history(snapshots, three_days, "2024-01-01", std::nullopt);
  // Compared as whole JSON, so dates, order and every digit must agree between the owning and view
  // overloads.
  EXPECT_EQ(to_json(via_views(snapshots, three_days, "2024-01-01", std::nullopt)), to_json(result));
  EXPECT_EQ(to_json(result),
            R"({"account":[{"date":"2024-01-02","value_percent":0},)"
            R"({"date":"2024-01-03","value_percent":10.000000000000009},)"
            R"({"date":"2024-01-04","value_percent":10.000000000000009}],)"
            R"("spx":[{"date":"2024-01-02","value_percent":0},)"
            R"({"date":"2024-01-03","value_percent":2},{"date":"2024-01-04","value_percent":-1}]})");
}

TEST(PerformanceHistory, Cases) {
  // One row per rule: `what` names the rule and labels failures, while `account` and `spx` are the
  // expected series texts, empty when no point is produced. For example, with `from` 2024-01-03
  // the spx starts at 102 and ends at 99/102 - 1 = -2.941176470588235%. Among the bad closes, 0,
  // -5, a short date and NaN are skipped, and 2024-01-09 keeps its later close of 120, giving
  // 120/100 - 1 = 20%.
  struct Case {
    const char* what;
    std::vector<PerformanceHistorySnapshotDto> snapshots;
    std::vector<BenchmarkHistoryPointDto> benchmark;
    std::string from;
    std::optional<std::string> eligible_from;
    std::string account;
    std::string spx;
  } cases[] = {
      {"no snapshots: spx from the first close not before `from`",
       {}, three_days, "2024-01-03", std::nullopt, "", "2024-01-03:0 2024-01-04:-2.941176470588235"},
      {"no benchmark: the axis is the snapshots' weekdays",
       {snapshot(1, "2024-01-05", {{"A", 1, 10}}), snapshot(2, "2024-01-06", {{"A", 1, 20}}),
        snapshot(3, "2024-01-08", {{"A", 1, 15}})},
       {}, "2024-01-01", std::nullopt,
       // The Saturday joins Monday's bucket and loses to its higher revision.
       "2024-01-05:0 2024-01-08:50", ""},
      {"Saturday after the last close with no later day is dropped",
       {snapshot(1, "2024-01-04", {{"A", 1, 10}}), snapshot(2, "2024-01-06", {{"A", 1, 20}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-04:0",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"Saturday after the last close joins the next weekday snapshot's bucket",
       {snapshot(1, "2024-01-04", {{"A", 1, 10}}), snapshot(3, "2024-01-06", {{"A", 1, 20}}),
        snapshot(2, "2024-01-08", {{"A", 1, 15}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-04:0 2024-01-06:100",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"Saturday before the last close goes to Monday but keeps its own day",
       {snapshot(1, "2024-01-05", {{"A", 1, 10}}), snapshot(2, "2024-01-06", {{"A", 1, 12}})},
       {{"2024-01-05", 100}, {"2024-01-08", 110}}, "2024-01-01", std::nullopt,
       "2024-01-05:0 2024-01-06:19.999999999999996", "2024-01-05:0 2024-01-08:10"},
      {"same bucket: higher revision wins, wherever it comes",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}}), snapshot(5, "2024-01-03", {{"A", 1, 30}}),
        snapshot(4, "2024-01-03", {{"A", 1, 20}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:200", "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"same bucket, equal revisions: the later input wins",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}}), snapshot(4, "2024-01-03", {{"A", 1, 30}}),
        snapshot(4, "2024-01-03", {{"A", 1, 20}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:100", "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"negative revisions compete as 0",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}}), snapshot(0, "2024-01-03", {{"A", 1, 30}}),
        snapshot(-3, "2024-01-03", {{"A", 1, 20}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:100", "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"`from` after every axis day",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}})}, three_days, "2024-01-05", std::nullopt, "", ""},
      {"opening snapshot before the start day: only the start point opens",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}}), snapshot(2, "2024-01-04", {{"A", 1, 11}})},
       three_days, "2024-01-03", std::nullopt, "2024-01-03:0 2024-01-04:10.000000000000009",
       "2024-01-03:0 2024-01-04:-2.941176470588235"},
      {"opening snapshot after the start day opens twice at 0",
       {snapshot(1, "2024-01-03", {{"A", 1, 10}}), snapshot(2, "2024-01-04", {{"A", 1, 11}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:0 2024-01-04:10.000000000000009",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"a period that starts at value 0 leaves the growth alone",
       {snapshot(1, "2024-01-02", {{"A", 1, 0}}), snapshot(2, "2024-01-03", {{"A", 1, 10}}),
        snapshot(3, "2024-01-04", {{"A", 1, 15}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:0 2024-01-04:50",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"a position sold before the next snapshot keeps its own price",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}, {"B", 1, 10}}),
        snapshot(2, "2024-01-03", {{"A", 1, 12}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:10.000000000000009",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"a zero price in the later snapshot keeps the earlier price",
       {snapshot(1, "2024-01-02", {{"A", 1, 10}}), snapshot(2, "2024-01-03", {{"A", 1, 0}}),
        snapshot(3, "2024-01-04", {{"A", 1, 10}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-03:0 2024-01-04:0",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"bad closes are ignored; the last close of a day wins",
       {}, {{"2024-01-02", 0}, {"2024-01-03", -5}, {"2024-1-04", 50}, {"2024-01-05", 100},
            {"2024-01-08", std::numeric_limits<double>::quiet_NaN()}, {"2024-01-09", 90},
            {"2024-01-09", 120}},
       "2024-01-01", std::nullopt, "", "2024-01-05:0 2024-01-09:20"},
      {"eligibility drops the would-be opening snapshot",
       {snapshot(1, "2024-02-29", {{"A", 1, 10}}), snapshot(2, "2024-03-01", {{"A", 1, 11}}),
        snapshot(3, "2024-03-04", {{"A", 1, 22}})},
       {{"2024-02-29", 100}, {"2024-03-01", 100}, {"2024-03-04", 100}}, "2024-02-01",
       std::string("2024-03-01"), "2024-02-29:0 2024-03-01:0 2024-03-04:100",
       "2024-02-29:0 2024-03-01:0 2024-03-04:0"},
      {"snapshots with a day that is not ten bytes or a non-finite value are ignored",
       {snapshot(1, "2024-1-2", {{"A", 1, 10}}), snapshot(1, "2024-01-02", {{"A", 1, 10}}),
        snapshot(9, "2024-01-03", {{"A", 1e308, 1e308}}), snapshot(2, "2024-01-04", {{"A", 1, 15}})},
       three_days, "2024-01-01", std::nullopt, "2024-01-02:0 2024-01-04:50",
       "2024-01-02:0 2024-01-03:2 2024-01-04:-1"},
      {"an impossible day adds no axis day but finds the next bucket",
       {snapshot(1, "2024-02-28", {{"A", 1, 10}}), snapshot(2, "2024-02-30", {{"A", 1, 12}}),
        snapshot(3, "2024-03-01", {{"A", 1, 11}})},
       {}, "2024-01-01", std::nullopt, "2024-02-28:0 2024-03-01:10.000000000000009", ""},
  };
  // Each row runs once over owning records with both series checked as text, then again over
  // views, compared as full JSON.
  for (const auto& c : cases) {
    auto result = calculate_performance_history(c.snapshots, c.benchmark, c.from, c.eligible_from);
    EXPECT_EQ(series(result.account), c.account) << c.what;
    EXPECT_EQ(series(result.spx), c.spx) << c.what;
    // A NaN close cannot travel as JSON; every other case must agree over views.
    if (std::string(c.what).find("bad closes") != std::string::npos) continue;
    // The row dropped for a non-infinite-valued snapshot still travels as JSON, because 1e308 is
    // finite; only the product of quantity and price overflows.
    auto viewed = via_views(c.snapshots, c.benchmark, c.from, c.eligible_from);
    EXPECT_EQ(to_json(viewed), to_json(result)) << c.what;
  }
}

// Keys are compared after trimming and upper-casing. The earlier market " us", the broker ending
// in an ideographic space, code "aapl" and currency "eur" all match the later "US", the plain
// broker name, "AAPL" and "EUR ".
TEST(PerformanceHistory, LinesMatchByTrimmedUpperCasedKeys) {
  auto earlier = snapshot(1, "2024-01-02", {{"aapl", 2, 10}}, {cash(100, 1, "eur")});
  earlier.payload.holdings[0].market = " us";
  earlier.payload.holdings[0].broker = "lantern\u3000";
  auto later = snapshot(2, "2024-01-03", {{"AAPL", 2, 99}, {"AAPL", 2, 15}}, {cash(0, 1.5, "EUR ")});
  // Same market and code, but another broker: another line.
  auto elsewhere = later.payload.holdings[0];
  // Its price of 1000 would change the result if the broker were left out of the key.
  elsewhere.broker = "Other";
  elsewhere.current_price = 1000;
  later.payload.holdings.push_back(elsewhere);

  // With no benchmark, the axis is just the two snapshot weekdays.
  auto result = calculate_performance_history({earlier, later}, {}, "2024-01-01", std::nullopt);
  // Held 20 + 100 = 120; at the later prices (the last duplicate wins) 30 + 150 = 180.
  EXPECT_EQ(series(result.account), "2024-01-02:0 2024-01-03:50");
  // The view path must reach the same 50%, so the trimming and case rules hold for texts read as
  // views too.
  EXPECT_EQ(series(via_views({earlier, later}, {}, "2024-01-01", std::nullopt).account),
            "2024-01-02:0 2024-01-03:50");
}

// The earlier value is 1 x 10 x 2 + 10 x 2 = 40. With the earlier rate and price kept for both
// lines, the carried value is also 40, so the period return is 0%.
TEST(PerformanceHistory, LaterRatesAndPricesOnlyCountWhenPositive) {
  // Rate 0 in the later snapshot: the earlier rate stays; a later line with rate 0 prices at 0,
  // so the earlier price stays too.
  auto earlier = snapshot(1, "2024-01-02", {{"A", 1, 10, 2}}, {cash(10, 2)});
  auto later = snapshot(2, "2024-01-03", {{"A", 1, 50, 0}}, {cash(10, 0)});
  auto result = calculate_performance_history({earlier, later}, {}, "2024-01-01", std::nullopt);
  EXPECT_EQ(series(result.account), "2024-01-02:0 2024-01-03:0");
}

}  // namespace
}  // namespace tarnvelle
