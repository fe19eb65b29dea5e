/*
 * Tests the money comparison against figures worked by hand. Snapshots are built from holding
 * lines and an optional cash amount, then passed with benchmark closes to
 * calculate_money_comparison. Results are checked field by field or through a one-line summary of
 * their figures at six significant digits. The view overload is checked by writing the same
 * records as JSON, reading them back as views and requiring identical output. Other tests cover
 * scale-free figures, a portfolio of only the index tying with its twin, awkward input that must
 * still give defined figures, and the rate solver on its own.
 */
#include "analytics/money_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "analytics/performance_history.h"

namespace tarnvelle {
namespace {

// NaN is fed in as a quantity and as a close in the awkward-input cases.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Line {
  std::string code;
  double quantity;
  double price;
};

// The expected figures below take each holding line at quantity × price and cash at its face
// amount, so snapshot values can be worked by hand.
PerformanceHistorySnapshotDto snapshot(std::int64_t revision, std::string date,
                                       std::vector<Line> lines, double cash = 0) {
  PerformanceHistorySnapshotDto s;
  s.revision = revision;
  s.date = std::move(date);
  for (const Line& line : lines) {
    HoldingInput h;
    h.market = "US";
    h.code = line.code;
    h.broker = "Lantern";
    h.quantity = line.quantity;
    h.current_price = line.price;
    s.payload.holdings.push_back(h);
  }
  // A cash amount of 0 adds no cash line at all, so such a snapshot holds only its holdings.
  if (cash != 0) {
    CashBalanceInput c;
    c.broker = "Lantern";
    c.original_cash = cash;
    s.payload.cash_balances.push_back(c);
  }
  return s;
}

// Six significant digits, or "null" where the JSON has null.
std::string figure(double value) {
  // NaN and infinities both print as null, as the JSON writer writes them, so summaries and JSON
  // agree on missing figures.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  // %.6g keeps six significant digits: 16098.48 prints as 16098.5 and 0.9670830 as 0.967083, which
  // is what the expected strings hold.
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// The figures of a result on one line, series left out.
std::string summary(const MoneyComparison& r) {
  std::string out = "flows";
  for (const MoneyFlow& flow : r.flows) out += " " + flow.date + ":" + figure(flow.amount);
  out += " | V " + figure(r.account_value) + " B " + figure(r.twin_value) + " gap " +
         figure(r.money_gap) + " pme " + figure(r.pme);
  out += " | mwr " + figure(r.account_mwr) + " twin " + figure(r.twin_mwr) + " alpha " +
         figure(r.direct_alpha);
  // "a year" marks annualised rates and "period" marks rates over a span shorter than 365 days.
  out += " | days " + (r.days ? std::to_string(*r.days) : std::string("null")) +
         (r.annualised ? " a year" : " period");
  out += " | adjusted";
  for (const std::string& day : r.adjusted_days) out += " " + day;
  return out;
}

// The same calculation over views, read from the records' JSON as the bridge command does.
MoneyComparison via_views(const std::vector<PerformanceHistorySnapshotDto>& snapshots,
                          const std::vector<BenchmarkHistoryPointDto>& benchmark,
                          const std::string& from) {
  // The records go through their own writers and are parsed back, so the views are read from real
  // JSON.
  json::Writer out;
  out.begin_object().key("snapshots").begin_array();
  for (const auto& s : snapshots) write(out, s);
  out.end_array().key("benchmark").begin_array();
  for (const auto& p : benchmark) write(out, p);
  out.end_array().end_object();
  simdjson::dom::parser parser;
  auto root = json::parse(parser, out.text());
  EXPECT_TRUE(root) << root.error();
  auto snapshot_views = read_performance_history_snapshot_views(*json::member(*root, "snapshots"));
  auto benchmark_views = read_benchmark_point_views(*json::member(*root, "benchmark"));
  EXPECT_TRUE(snapshot_views && benchmark_views);
  // eligible_from is always nullopt here, so no snapshot is dropped for its day.
  return calculate_money_comparison(*snapshot_views, *benchmark_views, from, std::nullopt);
}

// Four closes about half a year apart; 4000 to 5000 is the index's 25 % over the range.
const std::vector<BenchmarkHistoryPointDto> half_years = {
    {"2023-01-03", 4000}, {"2023-07-03", 4400}, {"2024-01-02", 4800}, {"2024-07-01", 5000}};

// k multiplies every quantity and cash amount but no price, so every value and flow is k times the
// k = 1 case.
std::vector<PerformanceHistorySnapshotDto> worked_snapshots(double k = 1) {
  return {
      snapshot(1, "2023-01-03", {{"ACME", 100 * k, 100}}),
      snapshot(2, "2023-07-03", {{"ACME", 100 * k, 106}}, 5000 * k),
      snapshot(3, "2024-01-02", {{"ACME", 100 * k, 119}}, 3000 * k),
      snapshot(4, "2024-07-01", {{"ACME", 100 * k, 125}}, 3000 * k),
  };
}

// Flows: the opening 100 × 100 = 10000. At 2023-07-03 the value 15600, less the first lines at the
// new price (10600), gives 5000. At 2024-01-02, 14900 − (11900 + 5000) = −2000. At 2024-07-01,
// 15500 − 15500 = 0, which is dropped. From 2023-01-03 to 2024-07-01 is 545 days, at least 365, so
// the rates are per year.
TEST(MoneyComparison, WorkedExample) {
  const auto snapshots = worked_snapshots();
  const MoneyComparison r =
      calculate_money_comparison(snapshots, half_years, "2023-01-01", std::nullopt);
  EXPECT_EQ(summary(r),
            "flows 2023-01-03:10000 2023-07-03:5000 2024-01-02:-2000"
            " | V 15500 B 16098.5 gap -598.485 pme 0.967083"
            " | mwr 0.128736 twin 0.158644 alpha -0.0258285 | days 545 a year | adjusted");
  // Twin units: 10000/4000 + 5000/4400 − 2000/4800 = 2.5 + 1.136364 − 0.416667 = 3.219697. At the
  // last close of 5000 they are worth 16098.48, and the gap is 15500 − 16098.48.
  EXPECT_NEAR(r.twin_value / 5000, 3.219697, 1e-6);
  EXPECT_NEAR(r.twin_value, 16098.48, 0.005);
  EXPECT_NEAR(r.money_gap, -598.48, 0.005);
  // PME: (2000 × 5000/4800 + 15500) ÷ (10000 × 5000/4000 + 5000 × 5000/4400) = 17583.33 ÷ 18181.82
  // = 0.967083.
  EXPECT_NEAR(r.pme, 0.967083, 1e-6);
  EXPECT_NEAR(r.account_mwr, 0.128736, 1e-6);
  EXPECT_NEAR(r.twin_mwr, 0.158644, 1e-6);
  EXPECT_NEAR(r.direct_alpha, -0.025828, 1e-6);

  // One point per close: the standing snapshot, the twin at that close, the money put in.
  ASSERT_EQ(r.series.size(), 4u);
  // Each flow buys or sells at its own day's close. The last close brings no flow, so the last two
  // points hold the same units.
  const double units[] = {2.5, 2.5 + 5000.0 / 4400, 2.5 + 5000.0 / 4400 - 2000.0 / 4800,
                          2.5 + 5000.0 / 4400 - 2000.0 / 4800};
  const double account[] = {10000, 15600, 14900, 15500};
  const double invested[] = {10000, 15000, 13000, 13000};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.series[i].date, half_years[i].date);
    EXPECT_DOUBLE_EQ(r.series[i].account_value, account[i]);
    EXPECT_NEAR(r.series[i].twin_value, units[i] * half_years[i].value, 1e-9);
    EXPECT_DOUBLE_EQ(r.series[i].net_invested, invested[i]);
  }

  // The views give the same answer, and the performance history speaks of the same
  // snapshots: 19.4575 % against the index's 25 %.
  EXPECT_EQ(to_json(via_views(snapshots, half_years, "2023-01-01")), to_json(r));
  // Chained period growth: 10600/10000 × 16900/15600 × 15500/14900 = 1.194575, the 19.4575 %.
  const PerformanceResponse performance =
      calculate_performance_history(snapshots, half_years, "2023-01-01", std::nullopt);
  ASSERT_EQ(performance.account.size(), 4u);
  EXPECT_NEAR(performance.account.back().value_percent, 19.4575, 1e-4);
  EXPECT_DOUBLE_EQ(performance.spx.back().value_percent, 25);
}

// From 2024-01-01 the start day is the first close on or after it, 2024-01-02. The twin buys
// 14900/4800 units, worth 15520.83 at 5000. The 181 days are under 365, so the account rate is the
// period's: 15500/14900 − 1 = 0.040268.
TEST(MoneyComparison, JsonShape) {
  const MoneyComparison r =
      calculate_money_comparison(worked_snapshots(), half_years, "2024-01-01", std::nullopt);
  // From 2024-01-02: the opening flow is that day's 14,900; nothing moves after it.
  EXPECT_EQ(to_json(r),
            R"({"flows":[{"date":"2024-01-02","amount":14900}],"account_value":15500,)"
            R"("twin_value":15520.833333333332,"money_gap":-20.83333333333212,)"
            R"("pme":0.9986577181208053,"account_mwr":0.04026845637583893,)"
            R"("twin_mwr":0.04166666666666659,"direct_alpha":-0.001342281879194668,)"
            R"("annualised":false,"days":181,"adjusted_days":[],)"
            R"("series":[{"date":"2024-01-02","account_value":14900,"twin_value":14900,)"
            R"("net_invested":14900},{"date":"2024-07-01","account_value":15500,)"
            R"("twin_value":15520.833333333332,"net_invested":14900}]})");
  // A default result is the empty one: every number null, annualised false, days null and every
  // array empty.
  EXPECT_EQ(to_json(MoneyComparison{}),
            R"({"flows":[],"account_value":null,"twin_value":null,"money_gap":null,)"
            R"("pme":null,"account_mwr":null,"twin_mwr":null,"direct_alpha":null,)"
            R"("annualised":false,"days":null,"adjusted_days":[],"series":[]})");
}

// Weekly closes of an index over two years, moving up and down.
std::vector<BenchmarkHistoryPointDto> index_closes() {
  std::vector<BenchmarkHistoryPointDto> closes;
  const char* days[] = {"2022-01-03", "2022-03-01", "2022-06-01", "2022-09-01",
                        "2022-12-01", "2023-03-01", "2023-06-01", "2023-09-01",
                        "2023-12-01", "2024-03-01"};
  double level = 3000;
  for (std::size_t i = 0; i < std::size(days); ++i) {
    closes.push_back({days[i], level});
    // The level falls 7 % after the second, fifth and eighth closes and rises 6 % after the
    // others, so the index moves both ways.
    level *= i % 3 == 1 ? 0.93 : 1.06;
  }
  return closes;
}

// Each snapshot holds only IDX at that day's close, so the extra units bought between snapshots
// are exactly what the twin buys. Account and twin must then match at every close, PME is 1 and
// the direct alpha is 0.
TEST(MoneyComparison, HoldingOnlyTheIndexTiesWithTheTwin) {
  const auto closes = index_closes();
  std::vector<PerformanceHistorySnapshotDto> snapshots;
  double units = 2;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    snapshots.push_back(snapshot(static_cast<std::int64_t>(i), closes[i].date,
                                 {{"IDX", units, closes[i].value}}));
    // Units grow by 0.5, 1.5 or 2.5 each time, never by 0, so every later snapshot brings a flow
    // and there is one flow per close.
    units += 0.5 + static_cast<double>(i % 3);  // money put in now and then
  }
  const MoneyComparison r = calculate_money_comparison(snapshots, closes, "2022-01-01", std::nullopt);
  ASSERT_EQ(r.flows.size(), closes.size());
  EXPECT_NEAR(r.money_gap, 0, 1e-9 * r.account_value);
  EXPECT_NEAR(r.pme, 1, 1e-12);
  EXPECT_NEAR(r.direct_alpha, 0, 1e-9);
  EXPECT_NEAR(r.account_mwr, r.twin_mwr, 1e-9);
  for (const MoneyComparisonPoint& point : r.series) {
    EXPECT_NEAR(point.account_value, point.twin_value, 1e-9 * point.account_value) << point.date;
  }
}

// Money figures must scale by k, while PME and every rate must not change with scale.
TEST(MoneyComparison, ScalingEveryQuantityScalesOnlyTheMoney) {
  const double k = 3.75;
  const MoneyComparison one =
      calculate_money_comparison(worked_snapshots(), half_years, "2023-01-01", std::nullopt);
  const MoneyComparison scaled =
      calculate_money_comparison(worked_snapshots(k), half_years, "2023-01-01", std::nullopt);
  EXPECT_NEAR(scaled.money_gap, k * one.money_gap, 1e-9 * std::fabs(k * one.money_gap));
  EXPECT_NEAR(scaled.twin_value, k * one.twin_value, 1e-9 * k * one.twin_value);
  EXPECT_NEAR(scaled.pme, one.pme, 1e-12);
  EXPECT_NEAR(scaled.account_mwr, one.account_mwr, 1e-12);
  EXPECT_NEAR(scaled.twin_mwr, one.twin_mwr, 1e-12);
  EXPECT_NEAR(scaled.direct_alpha, one.direct_alpha, 1e-12);
}

// Quantity and cash never change, so a snapshot's lines at the next snapshot's prices equal that
// next snapshot's value. Every flow after the opening is therefore 0 and dropped. With one deposit
// and an end value, a money-weighted rate is the growth raised to 365/days, minus 1.
TEST(MoneyComparison, SingleDepositTwinEarnsTheIndexReturn) {
  const auto closes = index_closes();
  std::vector<PerformanceHistorySnapshotDto> snapshots;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    snapshots.push_back(snapshot(1, closes[i].date,
                                 {{"A", 40, 50 + 7.0 * static_cast<double>(i % 4)}}, 1200));
  }
  const MoneyComparison r = calculate_money_comparison(snapshots, closes, "2022-01-01", std::nullopt);
  ASSERT_EQ(r.flows.size(), 1u);
  // From 2022-01-03 to 2024-03-01 is more than 365 days, so annualised must be true.
  ASSERT_TRUE(r.days && r.annualised);
  const double index_growth = closes.back().value / closes.front().value;
  EXPECT_NEAR(r.twin_mwr, std::pow(index_growth, 365.0 / static_cast<double>(*r.days)) - 1, 1e-12);
  const double account_growth = r.account_value / r.flows.front().amount;
  EXPECT_NEAR(r.account_mwr, std::pow(account_growth, 365.0 / static_cast<double>(*r.days)) - 1,
              1e-12);
}

// In the withdrawal case the second snapshot is 3 × 300 = 900, while the first's lines at its
// price are 10 × 300 = 3000: a flow of −2100. The twin then holds 10 − 2100/50 = −32 units, −1600
// at 50. In the flows-to-zero case the empty snapshot has no price for A, so A keeps its own 100
// and the flow is 0 − 1000.
TEST(MoneyComparison, AwkwardInputGivesDefinedFigures) {
  // Two usable closes, with the level halving between them; for most cases they make 2024-01-02
  // the start day.
  const std::vector<BenchmarkHistoryPointDto> two_closes = {{"2024-01-02", 100},
                                                            {"2024-01-10", 50}};
  struct Case {
    const char* what;
    std::vector<PerformanceHistorySnapshotDto> snapshots;
    std::vector<BenchmarkHistoryPointDto> benchmark;
    std::string expected;
  } cases[] = {
      {"no snapshots", {}, two_closes,
       "flows | V null B null gap null pme null | mwr null twin null alpha null"
       " | days null period | adjusted"},
      {"one snapshot in the range",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}})}, two_closes,
       "flows | V null B null gap null pme null | mwr null twin null alpha null"
       " | days null period | adjusted"},
      {"no usable close: zero, negative, NaN, a nine-character day",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}), snapshot(2, "2024-01-03", {{"A", 10, 110}})},
       {{"2024-01-02", 0}, {"2024-01-03", -5}, {"2024-01-04", nan}, {"2024-1-05", 100}},
       "flows | V null B null gap null pme null | mwr null twin null alpha null"
       " | days null period | adjusted"},
      {"zero and negative closes are skipped, the opening takes the next usable one",
       {snapshot(1, "2024-01-03", {{"A", 10, 100}}), snapshot(2, "2024-01-05", {{"A", 10, 110}})},
       {{"2024-01-02", 0}, {"2024-01-03", -5}, {"2024-01-04", 100}, {"2024-01-05", 110}},
       "flows 2024-01-04:1000 | V 1100 B 1100 gap 0 pme 1 | mwr 0.1 twin 0.1 alpha 0"
       " | days 1 period | adjusted"},
      {"NaN and negative quantities and prices count as 0",
       {snapshot(1, "2024-01-02", {{"A", nan, 100}, {"B", -4, 10}}, 1000),
        snapshot(2, "2024-01-10", {{"A", 10, 100}, {"B", 4, -10}}, 1000)},
       two_closes,
       "flows 2024-01-02:1000 2024-01-10:1000 | V 2000 B 1500 gap 500 pme 1.33333"
       " | mwr 0 twin -0.5 alpha 1 | days 8 period | adjusted"},
      {"a gap in the closes: a flow takes the last close before its day",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}),
        snapshot(2, "2024-01-05", {{"A", 20, 100}}),
        snapshot(3, "2024-01-11", {{"A", 20, 100}})},
       two_closes,
       "flows 2024-01-02:1000 2024-01-05:1000 | V 2000 B 1000 gap 1000 pme 2"
       " | mwr 0 twin -0.56984 alpha 1.27184 | days 9 period | adjusted"},
      {"flows summing to zero: all of it comes back out",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}), snapshot(2, "2024-01-10", {})},
       two_closes,
       "flows 2024-01-02:1000 2024-01-10:-1000 | V 0 B -500 gap 500 pme 2"
       " | mwr 0 twin -0.5 alpha 1 | days 8 period | adjusted"},
      {"a withdrawal larger than the twin leaves it negative",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}), snapshot(2, "2024-01-10", {{"A", 3, 300}})},
       two_closes,
       "flows 2024-01-02:1000 2024-01-10:-2100 | V 900 B -1600 gap 2500 pme 6"
       " | mwr 2 twin -0.5 alpha 5 | days 8 period | adjusted"},
      {"a value too large for a double leaves the snapshot out",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}), snapshot(2, "2024-01-10", {{"A", 1e300, 1e300}})},
       two_closes,
       "flows | V null B null gap null pme null | mwr null twin null alpha null"
       " | days null period | adjusted"},
      // The day sorts before 2024-01-10, so it takes the 2024-01-02 close.
      {"a day that is not a calendar day: no rates, the money figures stand",
       {snapshot(1, "2024-01-02", {{"A", 10, 100}}), snapshot(2, "2024-01-0x", {{"A", 20, 100}})},
       two_closes,
       "flows 2024-01-02:1000 2024-01-0x:1000 | V 2000 B 2000 gap 0 pme 1"
       " | mwr null twin null alpha null | days null period | adjusted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MoneyComparison r =
        calculate_money_comparison(c.snapshots, c.benchmark, "2024-01-01", std::nullopt);
    EXPECT_EQ(summary(r), c.expected);
    const std::string text = to_json(r);
    // Whatever the input, neither nan nor inf may reach the JSON text; non-finite figures must
    // come out as null.
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  }
}

// Money in is negative and money out positive. Amounts of one sign only, all zeros or a non-finite
// amount give no rate.
TEST(MoneyComparison, MoneyWeightedRate) {
  struct Case {
    const char* what;
    std::vector<DatedAmount> amounts;
    std::optional<double> rate;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"only money in", {{0, -100}, {365, -50}}, std::nullopt},
      {"only money out", {{0, 100}, {365, 50}}, std::nullopt},
      {"all zero", {{0, 0}, {365, 0}}, std::nullopt},
      {"doubled in a year", {{0, -100}, {365, 200}}, 1.0},
      {"lost 99 % in a year", {{0, -100}, {365, 1}}, -0.99},
      {"a tenth over thirty days: the period's rate", {{0, -100}, {30, 110}}, 0.1},
      {"a hundredfold in a day: the period's rate", {{0, -1}, {1, 100}}, 99.0},
      {"back where it started", {{0, -100}, {730, 100}}, 0.0},
      {"a tenth a year over two years", {{0, -100}, {730, 121}}, 0.1},
      {"not finite", {{0, -100}, {365, std::numeric_limits<double>::infinity()}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tenth a year over two years is 100 × 1.1² = 121 after 730 days. Thirty days is a span
    // under 365, so 110 gives 0.1 over those thirty days, not per year.
    const std::optional<double> rate = money_weighted_rate(c.amounts);
    ASSERT_EQ(rate.has_value(), c.rate.has_value());
    if (rate) {
      EXPECT_NEAR(*rate, *c.rate, 1e-12);
    }
  }
}

}  // namespace
}  // namespace tarnvelle
