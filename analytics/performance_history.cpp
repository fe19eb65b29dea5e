#include "analytics/performance_history.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string_view>

#include "analytics/calendar_day.h"
#include "analytics/unicode_text.h"

namespace tarnvelle {

namespace {

constexpr std::size_t day_length = 10;  // YYYY-MM-DD
constexpr char key_separator = '\x1F';

// x when x > 0, else 0 (NaN too).
double positive(double x) { return x > 0 ? x : 0; }

double holding_price_usd(const HoldingInput& holding) {
  return holding.current_price * (holding.fx_to_usd > 0 ? holding.fx_to_usd : 0);
}

// Value of a snapshot at its own prices and rates: holdings first, then cash, each summed
// in line order.
double snapshot_value(const PerformanceHistoryPayload& payload) {
  double holdings = 0;
  for (const HoldingInput& holding : payload.holdings) {
    holdings += positive(holding.quantity) * positive(holding_price_usd(holding));
  }
  double cash = 0;
  for (const CashBalanceInput& balance : payload.cash_balances) {
    cash += positive(balance.original_cash) * positive(balance.fx_to_usd);
  }
  return holdings + cash;
}

// Line key: each text trimmed of white space and upper-cased, joined by U+001F.
std::string line_key(std::initializer_list<std::string_view> parts) {
  std::string key;
  std::size_t size = parts.size();
  for (std::string_view part : parts) size += part.size();
  key.reserve(size);
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) key.push_back(key_separator);
    first = false;
    unicode::append_upper(key, unicode::trim(part));
  }
  return key;
}

std::string holding_key(const HoldingInput& holding) {
  return line_key({holding.market, holding.code, holding.broker, holding.currency});
}

std::string cash_key(const CashBalanceInput& balance) {
  return line_key({balance.broker, balance.currency});
}

// A snapshot that passed the filters: its input, its bucket revision and its own value.
struct KeptSnapshot {
  const PerformanceHistorySnapshotDto* input;
  std::int64_t revision;  // below 0 counts as 0
  double value;
};

// The lines of one snapshot keyed for a period's valuation.
struct KeyedLines {
  std::vector<std::string> holding_keys;
  std::vector<std::string> cash_keys;
};

KeyedLines key_lines(const PerformanceHistoryPayload& payload) {
  KeyedLines lines;
  lines.holding_keys.reserve(payload.holdings.size());
  for (const HoldingInput& holding : payload.holdings) lines.holding_keys.push_back(holding_key(holding));
  lines.cash_keys.reserve(payload.cash_balances.size());
  for (const CashBalanceInput& balance : payload.cash_balances) lines.cash_keys.push_back(cash_key(balance));
  return lines;
}

// Line key -> the later snapshot's price (holdings) or rate (cash); the last line with a
// key wins.
struct LaterPrices {
  std::map<std::string_view, double, std::less<>> holding_price_usd;
  std::map<std::string_view, double, std::less<>> cash_rate;
};

LaterPrices later_prices(const PerformanceHistoryPayload& payload, const KeyedLines& keys) {
  LaterPrices prices;
  for (std::size_t i = 0; i < payload.holdings.size(); ++i) {
    prices.holding_price_usd.insert_or_assign(keys.holding_keys[i],
                                              holding_price_usd(payload.holdings[i]));
  }
  for (std::size_t i = 0; i < payload.cash_balances.size(); ++i) {
    prices.cash_rate.insert_or_assign(keys.cash_keys[i], payload.cash_balances[i].fx_to_usd);
  }
  return prices;
}

double price_in(const std::map<std::string_view, double, std::less<>>& prices,
                std::string_view key, double own) {
  auto found = prices.find(key);
  if (found != prices.end() && std::isfinite(found->second) && found->second > 0) {
    return found->second;
  }
  return positive(own);
}

// Value of the earlier snapshot's lines at the later snapshot's prices and rates; a line
// the later snapshot lacks (or prices at nothing) keeps its own price.
double value_at_later_prices(const PerformanceHistoryPayload& earlier,
                             const KeyedLines& earlier_keys, const LaterPrices& later) {
  double holdings = 0;
  for (std::size_t i = 0; i < earlier.holdings.size(); ++i) {
    const HoldingInput& holding = earlier.holdings[i];
    double price =
        price_in(later.holding_price_usd, earlier_keys.holding_keys[i], holding_price_usd(holding));
    holdings += positive(holding.quantity) * price;
  }
  double cash = 0;
  for (std::size_t i = 0; i < earlier.cash_balances.size(); ++i) {
    const CashBalanceInput& balance = earlier.cash_balances[i];
    double rate = price_in(later.cash_rate, earlier_keys.cash_keys[i], balance.fx_to_usd);
    cash += positive(balance.original_cash) * rate;
  }
  return holdings + cash;
}

// Benchmark closes by day: valid points only, the last point of a day wins.
std::map<std::string, double, std::less<>> benchmark_table(
    const std::vector<BenchmarkHistoryPointDto>& benchmark) {
  std::map<std::string, double, std::less<>> table;
  for (const BenchmarkHistoryPointDto& point : benchmark) {
    if (point.date.size() != day_length || !std::isfinite(point.value) || !(point.value > 0)) {
      continue;
    }
    table.insert_or_assign(point.date, point.value);
  }
  return table;
}

std::vector<std::string_view> date_axis(const std::map<std::string, double, std::less<>>& table,
                                        const std::vector<KeptSnapshot>& kept) {
  std::vector<std::string_view> axis;
  axis.reserve(table.size() + kept.size());
  for (const auto& entry : table) axis.push_back(entry.first);
  for (const KeptSnapshot& snapshot : kept) {
    const std::string& day = snapshot.input->date;
    if (!calendar::is_business_day(day)) continue;
    if (!table.empty() && !(day > table.rbegin()->first)) continue;
    axis.push_back(day);
  }
  std::sort(axis.begin(), axis.end());
  axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
  return axis;
}

std::vector<PerformancePoint> index_series(const std::map<std::string, double, std::less<>>& table,
                                           std::string_view start_day) {
  std::vector<PerformancePoint> points;
  auto first = table.lower_bound(start_day);
  if (first == table.end()) return points;
  const double base = first->second;
  for (auto entry = first; entry != table.end(); ++entry) {
    points.push_back(PerformancePoint{entry->first, (entry->second - base) / base * 100});
  }
  return points;
}

}  // namespace

PerformanceResponse calculate_performance_history(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, const std::string& from,
    const std::optional<std::string>& eligible_from) {
  // 1-2. Eligibility and the snapshot filter, input order kept.
  std::vector<KeptSnapshot> kept;
  kept.reserve(snapshots.size());
  for (const PerformanceHistorySnapshotDto& snapshot : snapshots) {
    if (eligible_from && snapshot.date < *eligible_from) continue;
    if (snapshot.date.size() != day_length) continue;
    double value = snapshot_value(snapshot.payload);
    if (!std::isfinite(value)) continue;
    kept.push_back(KeptSnapshot{&snapshot, std::max<std::int64_t>(snapshot.revision, 0), value});
  }

  // 3-5. Benchmark table, date axis and start day.
  const auto table = benchmark_table(benchmark);
  const auto axis = date_axis(table, kept);
  auto start = std::lower_bound(axis.begin(), axis.end(), std::string_view(from));
  if (start == axis.end()) return {};
  const std::size_t start_index = static_cast<std::size_t>(start - axis.begin());
  const std::string_view start_day = *start;

  // 6. One snapshot per axis day: the highest revision, ties to the later one in the input.
  std::vector<const KeptSnapshot*> buckets(axis.size(), nullptr);
  for (const KeptSnapshot& snapshot : kept) {
    auto bucket = std::lower_bound(axis.begin(), axis.end(), std::string_view(snapshot.input->date));
    if (bucket == axis.end()) continue;
    const KeptSnapshot*& held = buckets[static_cast<std::size_t>(bucket - axis.begin())];
    if (!held || snapshot.revision >= held->revision) held = &snapshot;
  }

  // 7. The opening snapshot (last bucket on or before the start day), then every later one.
  std::vector<const KeptSnapshot*> effective;
  for (std::size_t i = start_index + 1; i-- > 0;) {
    if (buckets[i]) {
      effective.push_back(buckets[i]);
      break;
    }
  }
  for (std::size_t i = start_index + 1; i < buckets.size(); ++i) {
    if (buckets[i]) effective.push_back(buckets[i]);
  }

  PerformanceResponse response;
  if (!effective.empty()) {
    // 8. Opening points.
    const KeptSnapshot* current = effective.front();
    response.account.push_back(PerformancePoint{std::string(start_day), 0});
    if (current->input->date > start_day) {
      response.account.push_back(PerformancePoint{current->input->date, 0});
    }
    // 9. Chain the periods' growth.
    double growth = 1;
    KeyedLines current_keys = key_lines(current->input->payload);
    for (std::size_t i = 1; i < effective.size(); ++i) {
      const KeptSnapshot* next = effective[i];
      KeyedLines next_keys = key_lines(next->input->payload);
      const double held = current->value;
      if (std::isfinite(held) && held > 0) {
        LaterPrices prices = later_prices(next->input->payload, next_keys);
        double total = value_at_later_prices(current->input->payload, current_keys, prices);
        double period_return = (total / held) - 1;
        if (std::isfinite(period_return)) growth = growth * (period_return + 1);
      }
      if (next->input->date >= start_day && std::isfinite(growth)) {
        response.account.push_back(PerformancePoint{next->input->date, (growth - 1) * 100});
      }
      current = next;
      current_keys = std::move(next_keys);
    }
  }

  // 10. The index's return from its first close on or after the start day.
  response.spx = index_series(table, start_day);
  return response;
}

}  // namespace tarnvelle
