#include "analytics/holdings_analysis.h"

#include <algorithm>
#include <string_view>

#include "base/unicode_text.h"

namespace tarnvelle {

namespace {

// x when x > 0, else `otherwise`; false for NaN, so NaN takes `otherwise`.
double positive_or(double x, double otherwise) { return x > 0 ? x : otherwise; }

SummaryPosition value_holding(const HoldingInput& holding) {
  SummaryPosition row;
  row.id = holding.id.value_or("");
  row.market = holding.market;
  row.sector = holding.sector;
  row.sub_sector = holding.sub_sector;
  row.code = holding.code;
  row.currency = holding.currency;
  row.broker = holding.broker;
  row.average_price = holding.average_price;
  row.quantity = positive_or(holding.quantity, 0);
  row.current_price = holding.current_price;
  row.fx_to_usd = positive_or(holding.fx_to_usd, 1);
  double cost = positive_or(holding.average_price, 0) * row.quantity;
  double value = positive_or(holding.current_price, 0) * row.quantity;
  row.bought_cost_usd = cost * row.fx_to_usd;
  row.market_value_usd = value * row.fx_to_usd;
  row.net_usd = row.market_value_usd - row.bought_cost_usd;
  row.return_percent = row.bought_cost_usd > 0 ? (row.net_usd / row.bought_cost_usd) * 100 : 0;
  return row;
}

double share_percent(double part, double total) { return total > 0 ? (part / total) * 100 : 0; }

// Market value grouped by one text of the rows; groups are found by a linear search in
// creation order and sorted by value, larger first, ties in creation order.
template <class Label>
std::vector<Allocation> group_by(const std::vector<SummaryPosition>& rows, double total,
                                 Label label_of) {
  std::vector<Allocation> groups;
  for (const SummaryPosition& row : rows) {
    if (row.market_value_usd <= 0) continue;
    std::string_view label = unicode::trim(label_of(row));
    if (label.empty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Allocation& g) { return g.label == label; });
    if (group != groups.end()) {
      group->value_usd += row.market_value_usd;
    } else {
      groups.push_back(Allocation{std::string(label), row.market_value_usd, 0});
    }
  }
  for (Allocation& group : groups) group.percentage = share_percent(group.value_usd, total);
  std::stable_sort(groups.begin(), groups.end(), [](const Allocation& a, const Allocation& b) {
    return a.value_usd > b.value_usd;
  });
  return groups;
}

}  // namespace

LocalSummary analyze_holdings(const std::vector<HoldingInput>& holdings) {
  LocalSummary summary;
  summary.positions.reserve(holdings.size());
  for (const HoldingInput& holding : holdings) summary.positions.push_back(value_holding(holding));

  for (const SummaryPosition& row : summary.positions) {
    summary.total_market_value_usd += row.market_value_usd;
    summary.total_bought_cost_usd += row.bought_cost_usd;
  }
  summary.total_net_usd = summary.total_market_value_usd - summary.total_bought_cost_usd;
  summary.total_return_percent =
      summary.total_bought_cost_usd > 0
          ? (summary.total_net_usd / summary.total_bought_cost_usd) * 100
          : 0;

  const double total = summary.total_market_value_usd;
  for (SummaryPosition& row : summary.positions) {
    row.hold_percent = share_percent(row.market_value_usd, total);
  }

  summary.by_market = group_by(summary.positions, total,
                               [](const SummaryPosition& r) -> const std::string& { return r.market; });
  summary.by_sector = group_by(summary.positions, total,
                               [](const SummaryPosition& r) -> const std::string& { return r.sector; });
  summary.by_broker = group_by(summary.positions, total,
                               [](const SummaryPosition& r) -> const std::string& { return r.broker; });
  return summary;
}

}  // namespace tarnvelle
