/*
 * Tests analyze_holdings on empty input, on the adjustments made when valuing each row, on totals
 * and hold shares, on label trimming and grouping, on the tie order of equal groups and on id and
 * field handling. It also checks that views of the same JSON give identical summary text.
 */
#include "analytics/holdings_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnvelle {
namespace {

// Code is always "C" and id stays unset unless the test sets it.
HoldingInput holding(std::string market, std::string sector, std::string broker, double quantity,
                     double average_price, double current_price, double fx_to_usd = 1) {
  HoldingInput h;
  h.market = std::move(market);
  h.sector = std::move(sector);
  h.broker = std::move(broker);
  h.code = "C";
  h.quantity = quantity;
  h.average_price = average_price;
  h.current_price = current_price;
  h.fx_to_usd = fx_to_usd;
  return h;
}

struct Group {
  std::string label;
  double value_usd;
  double percentage;
};

// Groups are compared in order, index by index, after the sizes match.
void expect_groups(const std::vector<Allocation>& groups, const std::vector<Group>& expected) {
  ASSERT_EQ(groups.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(groups[i].label, expected[i].label) << i;
    EXPECT_DOUBLE_EQ(groups[i].value_usd, expected[i].value_usd) << i;
    EXPECT_DOUBLE_EQ(groups[i].percentage, expected[i].percentage) << i;
  }
}

TEST(AnalyzeHoldings, EmptyInputGivesZerosAndEmptyLists) {
  auto summary = analyze_holdings({});
  // Empty input still writes every field, with zero totals and empty lists, in a fixed key order.
  EXPECT_EQ(to_json(summary),
            R"({"total_market_value_usd":0,"total_bought_cost_usd":0,"total_net_usd":0,)"
            R"("total_return_percent":0,"positions":[],"by_market":[],"by_sector":[],"by_broker":[]})");
}

TEST(AnalyzeHoldings, ValuesEachRowWithItsAdjustments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case gives the raw inputs, then the quantity and rate the row should keep, followed by
  // its dollar cost, value, net and return.
  struct Case {
    const char* what;
    double quantity, average_price, current_price, fx_to_usd;
    // expected
    double position_quantity, position_fx, cost, value, net, return_percent;
  } cases[] = {
      {"plain", 10, 5, 6, 2, 10, 2, 100, 120, 20, 20},
      {"negative quantity counts as none", -5, 5, 6, 1, 0, 1, 0, 0, 0, 0},
      {"rate 0 counts as 1", 2, 5, 6, 0, 2, 1, 10, 12, 2, 20},
      {"rate -1 counts as 1", 2, 5, 6, -1, 2, 1, 10, 12, 2, 20},
      {"NaN rate counts as 1", 2, 5, 6, nan, 2, 1, 10, 12, 2, 20},
      {"no cost, no return", 2, 0, 10, 1, 2, 1, 0, 20, 20, 0},
      {"negative prices count as 0", 2, -5, -6, 1, 2, 1, 0, 0, 0, 0},
      {"NaN quantity counts as none", nan, 5, 6, 1, 0, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto input = holding("US", "Tech", "B", c.quantity, c.average_price, c.current_price, c.fx_to_usd);
    auto summary = analyze_holdings({input});
    ASSERT_EQ(summary.positions.size(), 1u);
    const SummaryPosition& p = summary.positions[0];
    EXPECT_EQ(p.quantity, c.position_quantity) << c.what;
    EXPECT_EQ(p.fx_to_usd, c.position_fx) << c.what;
    // Prices are copied unchanged, whatever was used for valuation.
    EXPECT_EQ(p.average_price, c.average_price) << c.what;
    EXPECT_EQ(p.current_price, c.current_price) << c.what;
    EXPECT_DOUBLE_EQ(p.bought_cost_usd, c.cost) << c.what;
    EXPECT_DOUBLE_EQ(p.market_value_usd, c.value) << c.what;
    EXPECT_DOUBLE_EQ(p.net_usd, c.net) << c.what;
    EXPECT_DOUBLE_EQ(p.return_percent, c.return_percent) << c.what;
    // A group appears only when the row's market value is positive.
    EXPECT_EQ(summary.by_market.empty(), !(c.value > 0)) << c.what;
  }
}

TEST(AnalyzeHoldings, TotalsAndHoldShares) {
  // The second row's cost is 1 × 100 × 2 = 200 and its value 1 × 50 × 2 = 100. That gives a total
  // value of 200, a cost of 280 and a net of -80, with the first two rows holding 50% each.
  auto summary = analyze_holdings({
      holding("US", "Tech", "A", 10, 8, 10),      // cost 80, value 100
      holding("HK", "Energy", "B", 1, 100, 50, 2),  // cost 200, value 100
      holding("US", "Tech", "A", 0, 1, 1),        // nothing
  });
  EXPECT_DOUBLE_EQ(summary.total_market_value_usd, 200);
  EXPECT_DOUBLE_EQ(summary.total_bought_cost_usd, 280);
  EXPECT_DOUBLE_EQ(summary.total_net_usd, -80);
  EXPECT_DOUBLE_EQ(summary.total_return_percent, -80.0 / 280.0 * 100);
  EXPECT_DOUBLE_EQ(summary.positions[0].hold_percent, 50);
  EXPECT_DOUBLE_EQ(summary.positions[1].hold_percent, 50);
  EXPECT_DOUBLE_EQ(summary.positions[2].hold_percent, 0);
}

TEST(AnalyzeHoldings, GroupLabelsAreTrimmedButCaseAndInnerSpaceCount) {
  auto summary = analyze_holdings({
      holding(" US", "Tech", "Lantern Bank", 1, 0, 10),
      holding("US\u3000", "Tech", "Lantern  Bank", 1, 0, 20),
      holding("us", "\t\u00a0", "\u2003Lantern Bank\n", 1, 0, 5),
      holding("\u00a0", "", "  ", 1, 0, 1),
  });
  ASSERT_DOUBLE_EQ(summary.total_market_value_usd, 36);
  expect_groups(summary.by_market, {{"US", 30, 30.0 / 36 * 100}, {"us", 5, 5.0 / 36 * 100}});
  // Blank sectors are left out but still count in the total.
  expect_groups(summary.by_sector, {{"Tech", 30, 30.0 / 36 * 100}});
  expect_groups(summary.by_broker, {{"Lantern  Bank", 20, 20.0 / 36 * 100},
                                    {"Lantern Bank", 15, 15.0 / 36 * 100}});
  // Rows keep their texts untrimmed.
  EXPECT_EQ(summary.positions[0].market, " US");
}

TEST(AnalyzeHoldings, EqualGroupsKeepCreationOrder) {
  std::vector<HoldingInput> input;
  // Many equal groups so that a sort that is not stable would show it.
  for (int i = 0; i < 40; ++i) input.push_back(holding("M" + std::to_string(i), "S", "B", 1, 0, 10));
  input.push_back(holding("M-big", "S", "B", 1, 0, 11));
  // This second M5 row merges into the existing M5 group, giving it 10.5 and lifting it above the
  // other 10s; M-big's 11 leads.
  input.push_back(holding("M5", "S", "B", 1, 0, 0.5));
  auto summary = analyze_holdings(input);
  ASSERT_EQ(summary.by_market.size(), 41u);
  EXPECT_EQ(summary.by_market[0].label, "M-big");
  EXPECT_EQ(summary.by_market[1].label, "M5");  // 10.5
  for (int i = 2; i < 41; ++i) {
    // The 39 remaining groups, each worth 10, stay in creation order: M0 to M4 at positions 2 to
    // 6, then M6 onward at position i - 1.
    int expected = i - 2 < 5 ? i - 2 : i - 1;
    EXPECT_EQ(summary.by_market[i].label, "M" + std::to_string(expected));
  }
}

TEST(AnalyzeHoldings, NoPricesMeansNoSharesAndNoGroups) {
  auto summary = analyze_holdings({holding("US", "Tech", "A", 10, 5, 0), holding("HK", "E", "B", 1, 1, 0)});
  EXPECT_EQ(summary.total_market_value_usd, 0);
  // With no value, the net equals minus the cost of 50 + 1 = 51, so the return is -51/51 × 100 =
  // -100.
  EXPECT_DOUBLE_EQ(summary.total_return_percent, -100);
  for (const auto& p : summary.positions) EXPECT_EQ(p.hold_percent, 0);
  EXPECT_TRUE(summary.by_market.empty());
  EXPECT_TRUE(summary.by_sector.empty());
  EXPECT_TRUE(summary.by_broker.empty());
}

// Duplicate ids are kept, a missing id becomes "", and fields the summary does not carry are
// absent from its JSON.
TEST(AnalyzeHoldings, PositionsKeepInputOrderAndMissingIdsBecomeEmpty) {
  auto a = holding("US", "Tech", "A", 1, 1, 1);
  a.id = "same";
  a.note = "dropped";
  a.day_change_percent = 3;
  auto b = a;
  auto c = holding("HK", "E", "B", 1, 1, 1);
  auto summary = analyze_holdings({a, b, c});
  ASSERT_EQ(summary.positions.size(), 3u);
  EXPECT_EQ(summary.positions[0].id, "same");
  EXPECT_EQ(summary.positions[1].id, "same");
  EXPECT_EQ(summary.positions[2].id, "");
  EXPECT_EQ(summary.positions[2].market, "HK");
  auto text = to_json(summary);
  EXPECT_EQ(text.find("note"), std::string::npos);
  EXPECT_EQ(text.find("day_change_percent"), std::string::npos);
}

// The command reads its holdings as views; that analysis writes the same text as the one of
// the owning records, whatever the labels hold.
TEST(AnalyzeHoldings, ViewsGiveTheSameTextAsOwningRecords) {
  // The rows cover a null id, missing fields, escapes, non-ASCII and blank labels, negative prices
  // and quantity, a zero rate and very small and very large values.
  const std::string text = R"([
    {"id":"a","market":" US","sector":"Tech","code":"X","currency":"HKD","broker":"Lantern Bank",
     "average_price":2.5,"quantity":10,"current_price":3.25,"fx_to_usd":0.128,"note":"n"},
    {"id":null,"market":"US\u3000","sector":"\t\u00a0","code":"Y","broker":"Lantern  Bank",
     "quantity":3,"current_price":1e-7,"day_change_percent":null},
    {"market":"us","sector":"Tech","sub_sector":"Chips \"fab\"","code":"Z","broker":"\u2003B\n",
     "average_price":-4,"quantity":-1,"current_price":100,"fx_to_usd":0},
    {"market":"KR","sector":"\u00e9nergie","code":"W","broker":"B","average_price":1000,
     "quantity":7,"current_price":999.99,"fx_to_usd":0.00075},
    {"market":"\u00a0","sector":"","code":"V","broker":"  ","quantity":1,"current_price":1}
  ])";
  simdjson::dom::parser parser;
  auto root = json::parse(parser, text);
  ASSERT_TRUE(root) << root.error();
  auto owning = read_holding_inputs(*root);
  auto views = read_holding_input_views(*root);
  ASSERT_TRUE(owning) << owning.error();
  ASSERT_TRUE(views) << views.error();
  // The owning records' summary text serves as the reference for the views' summary.
  const std::string expected = to_json(analyze_holdings(*owning));
  EXPECT_EQ(to_json(analyze_holding_views(*views)), expected);
  // " US" and "US\u3000" are one group.
  EXPECT_NE(expected.find(R"({"label":"US","value_usd":4.1600003,)"), std::string::npos) << expected;

  auto bad = json::parse(parser, R"([{"market":"US","sector":5}])");
  // The views reader must reject a badly typed field with the same message as the owning reader.
  EXPECT_EQ(read_holding_input_views(*bad).error(), read_holding_inputs(*bad).error());
}

}  // namespace
}  // namespace tarnvelle
