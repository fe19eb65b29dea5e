/*
 * Turns holdings into dollar-valued positions and aggregates them. The shared analyze template
 * serves both owning records and views, so both give the same numbers. It values each holding
 * first, then sums totals, then takes each row's share of the total market value, then groups
 * positive values by trimmed market, sector and broker labels. The position and group types are
 * taken from the summary's own fields.
 */
#include "analytics/holdings_analysis.h"

#include <algorithm>
#include <string_view>

#include "base/same_text.h"
#include "base/unicode_text.h"

namespace tarnvelle {

namespace {

// x when x > 0, else `otherwise`; false for NaN, so NaN takes `otherwise`.
double positive_or(double x, double otherwise) { return x > 0 ? x : otherwise; }

template <class Position, class Holding>
Position value_holding(const Holding& holding) {
  Position row;
  // A missing id becomes an empty string.
  row.id = holding.id.value_or("");
  row.market = holding.market;
  row.sector = holding.sector;
  row.sub_sector = holding.sub_sector;
  row.code = holding.code;
  row.currency = holding.currency;
  row.broker = holding.broker;
  row.average_price = holding.average_price;
  // Example: quantity 10, average price 5, current price 6, rate 2 gives cost 100, value 120, net
  // 20 and return 20. A NaN or negative quantity becomes 0, which zeroes cost and value.
  row.quantity = positive_or(holding.quantity, 0);
  // Prices are stored as given; only the valuation below replaces a non-positive price with 0.
  row.current_price = holding.current_price;
  row.fx_to_usd = positive_or(holding.fx_to_usd, 1);
  double cost = positive_or(holding.average_price, 0) * row.quantity;
  double value = positive_or(holding.current_price, 0) * row.quantity;
  row.bought_cost_usd = cost * row.fx_to_usd;
  row.market_value_usd = value * row.fx_to_usd;
  row.net_usd = row.market_value_usd - row.bought_cost_usd;
  // With no cost the return is 0, even when the row has value.
  row.return_percent = row.bought_cost_usd > 0 ? (row.net_usd / row.bought_cost_usd) * 100 : 0;
  return row;
}

// A zero total gives every share 0, so no division by zero.
double share_percent(double part, double total) { return total > 0 ? (part / total) * 100 : 0; }

// Labels are mostly ASCII and start and end with a visible character: those are their own
// trimmed text, without decoding.
std::string_view trimmed(std::string_view text) {
  auto visible_ascii = [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80;
  };
  // The fast path returns the text itself; anything else goes to unicode::trim.
  if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
  return unicode::trim(text);
}

// Market value grouped by one text of the rows; groups are found by a linear search in
// creation order and sorted by value, larger first, ties in creation order.
template <class Group, class Position, class Label>
std::vector<Group> group_by(const std::vector<Position>& rows, double total, Label label_of) {
  std::vector<Group> groups;
  for (const Position& row : rows) {
    // Rows without positive value form no group, so no group has a zero value.
    if (row.market_value_usd <= 0) continue;
    std::string_view label = trimmed(label_of(row));
    // Blank labels are skipped, but their value stays in `total`, so group percentages can sum to
    // less than 100.
    if (label.empty()) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return same_text(g.label, label); });
    if (group != groups.end()) {
      group->value_usd += row.market_value_usd;
    } else {
      Group& added = groups.emplace_back();
      // The group keeps the trimmed label of the first row that matched it.
      added.label = label;
      added.value_usd = row.market_value_usd;
    }
  }
  for (Group& group : groups) group.percentage = share_percent(group.value_usd, total);
  // The stable sort keeps groups with equal value in creation order.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.value_usd > b.value_usd;
  });
  return groups;
}

// One calculation for the owning records and the views.
template <class Summary, class Holding>
Summary analyze(const std::vector<Holding>& holdings) {
  using Position = typename decltype(Summary::positions)::value_type;
  using Group = typename decltype(Summary::by_market)::value_type;
  Summary summary;
  summary.positions.reserve(holdings.size());
  for (const Holding& holding : holdings) {
    summary.positions.push_back(value_holding<Position>(holding));
  }

  for (const Position& row : summary.positions) {
    summary.total_market_value_usd += row.market_value_usd;
    summary.total_bought_cost_usd += row.bought_cost_usd;
  }
  summary.total_net_usd = summary.total_market_value_usd - summary.total_bought_cost_usd;
  // The total return comes from the summed cost and value, not from averaging row returns: cost
  // 280 and value 200 give -80/280 × 100.
  summary.total_return_percent =
      summary.total_bought_cost_usd > 0
          ? (summary.total_net_usd / summary.total_bought_cost_usd) * 100
          : 0;

  const double total = summary.total_market_value_usd;
  for (Position& row : summary.positions) {
    // Each row's share is taken against the full total, blank-labelled rows included.
    row.hold_percent = share_percent(row.market_value_usd, total);
  }

  summary.by_market = group_by<Group>(
      summary.positions, total, [](const Position& r) -> std::string_view { return r.market; });
  summary.by_sector = group_by<Group>(
      summary.positions, total, [](const Position& r) -> std::string_view { return r.sector; });
  summary.by_broker = group_by<Group>(
      summary.positions, total, [](const Position& r) -> std::string_view { return r.broker; });
  return summary;
}

}  // namespace

LocalSummary analyze_holdings(const std::vector<HoldingInput>& holdings) {
  return analyze<LocalSummary>(holdings);
}

LocalSummaryView analyze_holding_views(const std::vector<HoldingInputView>& holdings) {
  return analyze<LocalSummaryView>(holdings);
}

}  // namespace tarnvelle
