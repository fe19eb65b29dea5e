#include "analytics/performance_history.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <unordered_map>

#include "analytics/calendar_day.h"
#include "base/same_text.h"
#include "base/unicode_text.h"

namespace tarnvelle {

namespace {

// The calculation is written once for the owning records and their views; both have the
// same field names, and every text is looked at as a string_view of the input, which
// outlives the calculation.

constexpr std::size_t day_length = 10;  // YYYY-MM-DD
constexpr char key_separator = '\x1F';

// x when x > 0, else 0 (NaN too).
double positive(double x) { return x > 0 ? x : 0; }

template <class Holding>
double holding_price_usd(const Holding& holding) {
  return holding.current_price * (holding.fx_to_usd > 0 ? holding.fx_to_usd : 0);
}

// Value of a snapshot at its own prices and rates: holdings first, then cash, each summed
// in line order.
template <class Payload>
double snapshot_value(const Payload& payload) {
  double holdings = 0;
  for (const auto& holding : payload.holdings) {
    holdings += positive(holding.quantity) * positive(holding_price_usd(holding));
  }
  double cash = 0;
  for (const auto& balance : payload.cash_balances) {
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

template <class Holding>
std::string holding_key(const Holding& holding) {
  return line_key({holding.market, holding.code, holding.broker, holding.currency});
}

template <class Balance>
std::string cash_key(const Balance& balance) {
  return line_key({balance.broker, balance.currency});
}

// The same texts give the same key: lines mostly repeat from one snapshot to the next, so
// a line whose texts equal those of the same line of the previous snapshot takes its key.
template <class Holding>
bool same_key_texts(const Holding& a, const Holding& b) {
  return same_text(a.code, b.code) && same_text(a.market, b.market) &&
         same_text(a.broker, b.broker) && same_text(a.currency, b.currency);
}

template <class Balance>
bool same_cash_key_texts(const Balance& a, const Balance& b) {
  return same_text(a.broker, b.broker) && same_text(a.currency, b.currency);
}

// A snapshot that passed the filters: its input, its bucket revision and its own value.
template <class Snapshot>
using KeptSnapshot = EffectiveSnapshot<Snapshot>;

// Gives every distinct line key a small number, so that a period's lookups are array reads.
class KeyNumbers {
 public:
  std::uint32_t number(std::string key) {
    auto [entry, added] = numbers_.try_emplace(std::move(key), next_);
    if (added) ++next_;
    return entry->second;
  }
  std::uint32_t size() const { return next_; }

 private:
  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::uint32_t next_ = 0;
};

// One holding line (amount = quantity, price = price in US dollars) or cash line
// (amount = cash, price = rate), with its key's number.
struct Line {
  std::uint32_t key;
  double amount;
  double price;
};

struct SnapshotLines {
  std::vector<Line> holdings;
  std::vector<Line> cash;
};

// The lines of `payload`; `previous` is the payload whose lines are `previous_lines`
// (nullptr for the first).
template <class Payload>
SnapshotLines snapshot_lines(const Payload& payload, const Payload* previous,
                             const SnapshotLines* previous_lines, KeyNumbers& holding_keys,
                             KeyNumbers& cash_keys) {
  SnapshotLines lines;
  lines.holdings.reserve(payload.holdings.size());
  for (std::size_t i = 0; i < payload.holdings.size(); ++i) {
    const auto& holding = payload.holdings[i];
    std::uint32_t key =
        previous && i < previous->holdings.size() && same_key_texts(holding, previous->holdings[i])
            ? previous_lines->holdings[i].key
            : holding_keys.number(holding_key(holding));
    lines.holdings.push_back(Line{key, holding.quantity, holding_price_usd(holding)});
  }
  lines.cash.reserve(payload.cash_balances.size());
  for (std::size_t i = 0; i < payload.cash_balances.size(); ++i) {
    const auto& balance = payload.cash_balances[i];
    std::uint32_t key = previous && i < previous->cash_balances.size() &&
                                same_cash_key_texts(balance, previous->cash_balances[i])
                            ? previous_lines->cash[i].key
                            : cash_keys.number(cash_key(balance));
    lines.cash.push_back(Line{key, balance.original_cash, balance.fx_to_usd});
  }
  return lines;
}

// The later snapshot's price (or rate) per key number; the last line with a key wins.
// Entries are valid only where their stamp is the current period's.
class LaterPrices {
 public:
  explicit LaterPrices(std::uint32_t keys) : price_(keys, 0), stamp_(keys, 0) {}

  void load(const std::vector<Line>& lines, std::uint32_t period) {
    for (const Line& line : lines) {
      price_[line.key] = line.price;
      stamp_[line.key] = period;
    }
  }

  // The later price when the key is there and the price is finite and above 0, else the
  // line's own price (0 when not above 0).
  double price_for(const Line& line, std::uint32_t period) const {
    if (stamp_[line.key] == period) {
      double later = price_[line.key];
      if (std::isfinite(later) && later > 0) return later;
    }
    return positive(line.price);
  }

 private:
  std::vector<double> price_;
  std::vector<std::uint32_t> stamp_;
};

double sum_at_later_prices(const std::vector<Line>& lines, const LaterPrices& later,
                           std::uint32_t period) {
  double sum = 0;
  for (const Line& line : lines) sum += positive(line.amount) * later.price_for(line, period);
  return sum;
}

using BenchmarkTable = std::map<std::string_view, double>;

// Benchmark closes by day: valid points only, the last point of a day wins.
template <class Point>
BenchmarkTable benchmark_table(const std::vector<Point>& benchmark) {
  BenchmarkTable table;
  for (const Point& point : benchmark) {
    if (point.date.size() != day_length || !std::isfinite(point.value) || !(point.value > 0)) {
      continue;
    }
    table.insert_or_assign(point.date, point.value);
  }
  return table;
}

template <class Snapshot>
std::vector<std::string_view> date_axis(const BenchmarkTable& table,
                                        const std::vector<KeptSnapshot<Snapshot>>& kept) {
  std::vector<std::string_view> axis;
  axis.reserve(table.size() + kept.size());
  for (const auto& entry : table) axis.push_back(entry.first);
  for (const auto& snapshot : kept) {
    std::string_view day = snapshot.input->date;
    if (!calendar::is_business_day(day)) continue;
    if (!table.empty() && !(day > table.rbegin()->first)) continue;
    axis.push_back(day);
  }
  std::sort(axis.begin(), axis.end());
  axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
  return axis;
}

std::vector<PerformancePoint> index_series(const BenchmarkTable& table, std::string_view start_day) {
  std::vector<PerformancePoint> points;
  auto first = table.lower_bound(start_day);
  if (first == table.end()) return points;
  const double base = first->second;
  for (auto entry = first; entry != table.end(); ++entry) {
    points.push_back(PerformancePoint{std::string(entry->first), (entry->second - base) / base * 100});
  }
  return points;
}

template <class Snapshot, class Point>
HistorySelection<Snapshot> select(const std::vector<Snapshot>& snapshots,
                                  const std::vector<Point>& benchmark, std::string_view from,
                                  const std::optional<std::string>& eligible_from) {
  // 1-2. Eligibility and the snapshot filter, input order kept.
  std::vector<KeptSnapshot<Snapshot>> kept;
  kept.reserve(snapshots.size());
  for (const Snapshot& snapshot : snapshots) {
    std::string_view day = snapshot.date;
    if (eligible_from && day < *eligible_from) continue;
    if (day.size() != day_length) continue;
    double value = snapshot_value(snapshot.payload);
    if (!std::isfinite(value)) continue;
    kept.push_back({&snapshot, std::max<std::int64_t>(snapshot.revision, 0), value});
  }

  // 3-5. Benchmark table, date axis and start day.
  HistorySelection<Snapshot> selection;
  selection.benchmark = benchmark_table(benchmark);
  const std::vector<std::string_view> axis = date_axis(selection.benchmark, kept);
  auto start = std::lower_bound(axis.begin(), axis.end(), from);
  if (start == axis.end()) return selection;
  const auto start_index = static_cast<std::size_t>(start - axis.begin());
  selection.start_day = *start;

  // 6. One snapshot per axis day: the highest revision, ties to the later one in the input.
  std::vector<const KeptSnapshot<Snapshot>*> buckets(axis.size(), nullptr);
  for (const auto& snapshot : kept) {
    auto bucket = std::lower_bound(axis.begin(), axis.end(), std::string_view(snapshot.input->date));
    if (bucket == axis.end()) continue;
    auto& held = buckets[static_cast<std::size_t>(bucket - axis.begin())];
    if (!held || snapshot.revision >= held->revision) held = &snapshot;
  }

  // 7. The opening snapshot (last bucket on or before the start day), then every later one.
  std::vector<EffectiveSnapshot<Snapshot>>& effective = selection.effective;
  for (std::size_t i = start_index + 1; i-- > 0;) {
    if (buckets[i]) {
      effective.push_back(*buckets[i]);
      break;
    }
  }
  for (std::size_t i = start_index + 1; i < buckets.size(); ++i) {
    if (buckets[i]) effective.push_back(*buckets[i]);
  }
  return selection;
}

template <class Snapshot>
std::vector<double> carried(const std::vector<EffectiveSnapshot<Snapshot>>& effective) {
  std::vector<double> values(effective.size(), 0);
  if (effective.size() < 2) return values;
  KeyNumbers holding_keys, cash_keys;
  std::vector<SnapshotLines> lines;
  lines.reserve(effective.size());
  for (std::size_t i = 0; i < effective.size(); ++i) {
    lines.push_back(snapshot_lines(effective[i].input->payload,
                                   i > 0 ? &effective[i - 1].input->payload : nullptr,
                                   i > 0 ? &lines[i - 1] : nullptr, holding_keys, cash_keys));
  }
  LaterPrices later_holdings(holding_keys.size()), later_cash(cash_keys.size());
  for (std::size_t i = 1; i < effective.size(); ++i) {
    const auto period = static_cast<std::uint32_t>(i);
    later_holdings.load(lines[i].holdings, period);
    later_cash.load(lines[i].cash, period);
    values[i] = sum_at_later_prices(lines[i - 1].holdings, later_holdings, period) +
                sum_at_later_prices(lines[i - 1].cash, later_cash, period);
  }
  return values;
}

template <class Snapshot, class Point>
PerformanceResponse calculate(const std::vector<Snapshot>& snapshots,
                              const std::vector<Point>& benchmark, std::string_view from,
                              const std::optional<std::string>& eligible_from) {
  // 1-7.
  const HistorySelection<Snapshot> selection = select(snapshots, benchmark, from, eligible_from);
  if (!selection.start_day) return {};
  const std::string_view start_day = *selection.start_day;
  const std::vector<EffectiveSnapshot<Snapshot>>& effective = selection.effective;

  PerformanceResponse response;
  if (!effective.empty()) {
    // 8. Opening points.
    std::string_view opening_day = effective.front().input->date;
    response.account.push_back(PerformancePoint{std::string(start_day), 0});
    if (opening_day > start_day) response.account.push_back(PerformancePoint{std::string(opening_day), 0});

    // 9. Chain the periods' growth.
    const std::vector<double> totals = carried(effective);
    double growth = 1;
    for (std::size_t i = 1; i < effective.size(); ++i) {
      const double held = effective[i - 1].value;
      if (std::isfinite(held) && held > 0) {
        double period_return = (totals[i] / held) - 1;
        if (std::isfinite(period_return)) growth = growth * (period_return + 1);
      }
      std::string_view day = effective[i].input->date;
      if (day >= start_day && std::isfinite(growth)) {
        response.account.push_back(PerformancePoint{std::string(day), (growth - 1) * 100});
      }
    }
  }

  // 10. The index's return from its first close on or after the start day.
  response.spx = index_series(selection.benchmark, start_day);
  return response;
}

}  // namespace

PerformanceResponse calculate_performance_history(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, const std::string& from,
    const std::optional<std::string>& eligible_from) {
  return calculate(snapshots, benchmark, from, eligible_from);
}

PerformanceResponse calculate_performance_history(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from) {
  return calculate(snapshots, benchmark, from, eligible_from);
}

HistorySelection<PerformanceHistorySnapshotDto> select_history(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from) {
  return select(snapshots, benchmark, from, eligible_from);
}

HistorySelection<PerformanceHistorySnapshotView> select_history(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from) {
  return select(snapshots, benchmark, from, eligible_from);
}

std::vector<double> carried_values(
    const std::vector<EffectiveSnapshot<PerformanceHistorySnapshotDto>>& effective) {
  return carried(effective);
}

std::vector<double> carried_values(
    const std::vector<EffectiveSnapshot<PerformanceHistorySnapshotView>>& effective) {
  return carried(effective);
}

}  // namespace tarnvelle
