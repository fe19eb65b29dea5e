/*
 * Checks the strict JSON readers and ordered writers of the host's records. Each case parses a
 * literal text and reads it with one reader through the local read helper, which gives every parse
 * its own simdjson parser. It then compares the values read, the exact failure text, or the
 * compact text that to_json writes back. Round trips depend on the writer emitting members in
 * declaration order, so reordering a struct member or renaming a key changes the expected strings
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analytics/records.h"

namespace tarnvelle {
namespace {

// Parses `text` and reads it with `reader`; the parser outlives the read.
template <class Reader>
auto read(Reader reader, const std::string& text) {
  // The element from json::parse refers into this parser's document, so the reader has to run
  // before the parser goes out of scope at the end of this helper.
  simdjson::dom::parser parser;
  auto element = json::parse(parser, text);
  EXPECT_TRUE(element) << text;
  return reader(*element);
}

// The unknown "extra" member is skipped even with nested array and object values. Sector given
// empty still counts as present. Every absent member takes the struct's default, such as currency
// "USD" and fx_to_usd 1, and the optionals stay empty.
TEST(HoldingInputRecord, AbsentFieldsTakeTheirDefaultsAndWriteBackInOrder) {
  auto holding = read(read_holding_input,
                      R"({"market":"US","sector":"","code":"AAPL","broker":"B","extra":[1,{}]})");
  ASSERT_TRUE(holding) << holding.error();
  EXPECT_FALSE(holding->id);
  EXPECT_EQ(holding->sector, "");
  EXPECT_EQ(holding->sub_sector, "");
  EXPECT_EQ(holding->currency, "USD");
  EXPECT_EQ(holding->note, "");
  EXPECT_EQ(holding->average_price, 0);
  EXPECT_EQ(holding->quantity, 0);
  EXPECT_EQ(holding->current_price, 0);
  EXPECT_EQ(holding->fx_to_usd, 1);
  EXPECT_FALSE(holding->day_change_percent);
  // The written text lists all thirteen members in declaration order, with the absent optionals as
  // null, so a read and write does not keep the input's shape.
  EXPECT_EQ(to_json(*holding),
            R"({"id":null,"market":"US","sector":"","sub_sector":"","code":"AAPL","currency":"USD",)"
            R"("broker":"B","average_price":0,"quantity":0,"current_price":0,)"
            R"("day_change_percent":null,"fx_to_usd":1,"note":""})");
}

TEST(HoldingInputRecord, PresentFieldsRoundTrip) {
  const std::string text =
      R"({"id":"u-1","market":"HK","sector":"Tech","sub_sector":"Chips","code":"0700",)"
      R"("currency":"HKD","broker":"Lantern \"B\"","average_price":312.5,"quantity":100,)"
      R"("current_price":0.1,"day_change_percent":-1.25,"fx_to_usd":0.128,"note":"ü"})";
  auto holding = read(read_holding_input, text);
  ASSERT_TRUE(holding) << holding.error();
  // Exact equality requires the writer to escape the quoted broker name, print 100, 0.1 and 0.128
  // back exactly as given, and write the non-ASCII note as raw UTF-8.
  EXPECT_EQ(to_json(*holding), text);
}

// Each entry pairs a rejected input with the exact text the user sees. The text names the JSON
// kind found and the type expected, with f64 for doubles and "a string" for strings.
TEST(HoldingInputRecord, FailureTexts) {
  struct Case {
    const char* json;
    const char* failure;
  } cases[] = {
      {R"({"sector":"","code":"C","broker":"B"})", "missing field `market`"},
      {R"({"market":"US","code":"C","broker":"B"})", "missing field `sector`"},
      {R"({"market":"US","sector":"","broker":"B"})", "missing field `code`"},
      {R"({"market":"US","sector":"","code":"C"})", "missing field `broker`"},
      // Null is a value of the wrong type, not an absent field.
      {R"({"market":null,"sector":"","code":"C","broker":"B"})",
       "invalid type: null, expected a string"},
      {R"({"market":"US","sector":"","code":"C","broker":"B","quantity":null})",
       "invalid type: null, expected f64"},
      {R"({"market":"US","sector":"","code":"C","broker":"B","quantity":"5"})",
       "invalid type: string \"5\", expected f64"},
      {R"({"market":"US","sector":"","code":"C","broker":"B","id":7})",
       "invalid type: integer `7`, expected a string"},
      {R"({"market":"US","sector":"","code":"C","broker":"B","day_change_percent":true})",
       "invalid type: boolean `true`, expected f64"},
      {R"({"market":"US","sector":"","code":"C","broker":"B","sub_sector":null})",
       "invalid type: null, expected a string"},
      // Members are read in the order they appear, so a bad one wins over a missing one.
      {R"({"sector":5})", "invalid type: integer `5`, expected a string"},
      {R"({"market":"US","market":"HK","sector":"","code":"C","broker":"B"})",
       "duplicate field `market`"},
      {R"([1])", "invalid type: sequence, expected struct HoldingInput"},
      {R"("US")", "invalid type: string \"US\", expected struct HoldingInput"},
  };
  for (const auto& c : cases) {
    auto holding = read(read_holding_input, c.json);
    // ASSERT_FALSE ends the test at the first input that is wrongly accepted, before error() is
    // read from a result that holds no failure.
    ASSERT_FALSE(holding) << c.json;
    EXPECT_EQ(holding.error(), c.failure) << c.json;
  }
}

TEST(HoldingInputRecord, ListFailsOnItsFirstBadElement) {
  EXPECT_EQ(read(read_holding_inputs, "{}").error(), "invalid type: map, expected a sequence");
  // The first element is fine, and the empty second object fails on market, the first required
  // member. The failure text carries no element index.
  EXPECT_EQ(read(read_holding_inputs, R"([{"market":"US","sector":"","code":"C","broker":"B"},{}])")
                .error(),
            "missing field `market`");
  // An empty array reads as an empty vector, not a failure.
  auto empty = read(read_holding_inputs, "[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CashBalanceInputRecord, DefaultsNullIdAndOrder) {
  // Members arrive out of order, and the explicit null id reads as absent, unlike a null market,
  // which fails.
  auto balance = read(read_cash_balance_input, R"({"note":"n","id":null,"broker":"B"})");
  ASSERT_TRUE(balance) << balance.error();
  EXPECT_FALSE(balance->id);
  EXPECT_EQ(to_json(*balance),
            R"({"id":null,"broker":"B","original_cash":0,"currency":"USD","fx_to_usd":1,"note":"n"})");
  // The cash balance read at 274 succeeds without id, original_cash, currency, fx_to_usd or note,
  // so broker is the one required member here.
  EXPECT_EQ(read(read_cash_balance_input, R"({"id":"x"})").error(), "missing field `broker`");
}

TEST(PortfolioPayloadRecord, AlwaysSendsTheClientTag) {
  EXPECT_EQ(client_tag().size(), 13u);
  // With snapshot_source absent, the payload takes client_tag().
  auto without = read(read_portfolio_payload, R"({"holdings":[],"cash_balances":[]})");
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(without->snapshot_source, client_tag());

  auto other = read(read_portfolio_payload,
                    R"({"cash_balances":[{"broker":"B","original_cash":5}],"holdings":[],)"
                    R"("snapshot_source":"something-else"})");
  ASSERT_TRUE(other) << other.error();
  // The written text carries client_tag() in place of the supplied "something-else".
  // Cash_balances, given first, is written after holdings.
  EXPECT_EQ(to_json(*other),
            R"({"holdings":[],"cash_balances":[{"id":null,"broker":"B","original_cash":5,)"
            R"("currency":"USD","fx_to_usd":1,"note":""}],"snapshot_source":")" +
                client_tag() + R"("})");

  // Both lists are required, so holdings alone fails on cash_balances.
  EXPECT_EQ(read(read_portfolio_payload, R"({"holdings":[]})").error(),
            "missing field `cash_balances`");
}

TEST(AuthSessionRecord, AllFourTextsRequired) {
  auto session = read(read_auth_session,
                      R"({"picture":"p","email":"e","name":"n","access_token":"t"})");
  ASSERT_TRUE(session) << session.error();
  // Any member order reads and is written back in declaration order, and each of the four strings
  // is required and may not be null.
  EXPECT_EQ(to_json(*session), R"({"access_token":"t","name":"n","email":"e","picture":"p"})");
  EXPECT_EQ(read(read_auth_session, R"({"access_token":"t","name":"n","email":"e"})").error(),
            "missing field `picture`");
  EXPECT_EQ(
      read(read_auth_session, R"({"access_token":"t","name":null,"email":"e","picture":"p"})")
          .error(),
      "invalid type: null, expected a string");
}

TEST(SnapshotRecord, RevisionMustBeA64BitInteger) {
  // Only the revision text varies, so the written form can be compared with the exact input.
  auto snapshot_with = [](const std::string& revision) {
    return R"({"revision":)" + revision +
           R"(,"date":"2024-01-02","payload":{"holdings":[],"cash_balances":[]}})";
  };
  // Revision accepts the full signed 64-bit range. A fractional number fails on type, while an
  // integer past the maximum fails on value, with different wording.
  struct Case {
    const char* revision;
    bool ok;
    std::int64_t value;
    const char* failure;
  } cases[] = {
      {"-1", true, -1, ""},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max(), ""},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min(), ""},
      {"3.5", false, 0, "invalid type: floating point `3.5`, expected i64"},
      {"9223372036854775808", false, 0, "invalid value: integer `9223372036854775808`, expected i64"},
      {"null", false, 0, "invalid type: null, expected i64"},
  };
  for (const auto& c : cases) {
    auto snapshot = read(read_performance_history_snapshot, snapshot_with(c.revision));
    ASSERT_EQ(snapshot.ok(), c.ok) << c.revision;
    if (c.ok) {
      EXPECT_EQ(snapshot->revision, c.value);
      // The extreme revisions must be written back digit for digit, which a path through double
      // could not do for 9223372036854775807.
      EXPECT_EQ(to_json(*snapshot), snapshot_with(c.revision));
    } else {
      EXPECT_EQ(snapshot.error(), c.failure);
    }
  }
  EXPECT_EQ(read(read_performance_history_snapshot, R"({"revision":1,"date":"2024-01-02"})").error(),
            "missing field `payload`");
  // A failure inside payload surfaces as the nested reader's own text, with no path to the member.
  EXPECT_EQ(read(read_performance_history_snapshot,
                 R"({"revision":1,"date":"d","payload":{"holdings":[]}})")
                .error(),
            "missing field `cash_balances`");
}

TEST(BenchmarkPointRecord, DateAndValueRequired) {
  auto point = read(read_benchmark_point, R"({"value":4700,"date":"2024-01-02"})");
  ASSERT_TRUE(point) << point.error();
  // The integer-looking 4700 is read into a double and written back as 4700, with no decimal
  // point.
  EXPECT_EQ(to_json(*point), R"({"date":"2024-01-02","value":4700})");
  EXPECT_EQ(read(read_benchmark_point, R"({"date":"2024-01-02"})").error(), "missing field `value`");
  // A null value inside a list element fails with the element reader's own text.
  EXPECT_EQ(read(read_benchmark_points, R"([{"date":"d","value":null}])").error(),
            "invalid type: null, expected f64");
}

// NaN, negated NaN and infinity are written as null at every nesting level: totals, positions,
// allocations and performance points.
TEST(WrittenRecords, NonFiniteNumbersAreNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  LocalSummary summary;
  summary.total_return_percent = nan;
  summary.positions.push_back(SummaryPosition{});
  summary.positions[0].market_value_usd = std::numeric_limits<double>::infinity();
  summary.by_sector.push_back(Allocation{"Tech", 1.5, nan});
  // A default SummaryPosition writes empty strings, zeros and fx_to_usd 1, so only its infinite
  // market_value_usd appears as null.
  EXPECT_EQ(to_json(summary),
            R"({"total_market_value_usd":0,"total_bought_cost_usd":0,"total_net_usd":0,)"
            R"("total_return_percent":null,"positions":[{"id":"","market":"","sector":"",)"
            R"("sub_sector":"","code":"","currency":"","broker":"","average_price":0,"quantity":0,)"
            R"("current_price":0,"fx_to_usd":1,"bought_cost_usd":0,"market_value_usd":null,)"
            R"("net_usd":0,"return_percent":0,"hold_percent":0}],"by_market":[],)"
            R"("by_sector":[{"label":"Tech","value_usd":1.5,"percentage":null}],"by_broker":[]})");

  // Negated NaN is still NaN and is written as null, while the first point's 0 stays 0.
  PerformanceResponse response{{{"2024-01-02", 0}, {"2024-01-03", -nan}}, {}};
  EXPECT_EQ(to_json(response),
            R"({"account":[{"date":"2024-01-02","value_percent":0},)"
            R"({"date":"2024-01-03","value_percent":null}],"spx":[]})");
}

}  // namespace
}  // namespace tarnvelle
