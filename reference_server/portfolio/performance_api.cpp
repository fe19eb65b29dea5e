// Performance history: the stored day states of the portfolio, one valuation per market
// day at that day's closes, the present state and the S&P 500, with the status the
// interface shows; and the performance series computed by the shared calculation.
#include <charconv>
#include <map>
#include <set>

#include "base/json_writer.h"
#include "analytics/performance_history.h"
#include "reference_server/api.h"
#include "reference_server/common/days.h"
#include "reference_server/portfolio/portfolio_json.h"

namespace tarnvelle::server {

namespace {

struct History {
  std::int64_t revision = 0;
  std::vector<PerformanceHistorySnapshotDto> snapshots;  // stored and daily, ascending by day
  PerformanceHistorySnapshotDto current;
  std::int64_t transaction_count = 0;
  std::optional<std::string> eligible_from;
  std::string first_day;  // of the stored history, empty when there is none
  // Set when the history holds more rows than one reply may: why it is not sent.
  std::optional<std::string> too_large;
};

std::size_t rows_of(const PerformanceHistoryPayload& payload) {
  return payload.holdings.size() + payload.cash_balances.size();
}

std::string too_large_text(std::size_t rows, std::size_t most) {
  return "The performance history is too large to send: its days hold at least " + std::to_string(rows) +
         " holding and cash rows in all, and one reply holds at most " + std::to_string(most) + ".";
}

using Series = std::map<std::string, double>;

std::optional<double> on_or_before(const Series& series, const std::string& day) {
  auto it = series.upper_bound(day);
  if (it == series.begin()) return std::nullopt;
  return std::prev(it)->second;
}

// Values the standing holdings and cash of each market day at that day's closes and rates.
// Daily snapshots get revisions above every stored one, in day order, so in a day bucket
// they win over a state saved on a weekend or earlier that day.
// The rows those valuations would hold, before any is made.
std::size_t daily_rows(const MarketData& market, const std::vector<PerformanceHistorySnapshotDto>& stored,
                       const std::string& from, const std::string& to) {
  std::size_t rows = 0;
  if (stored.empty() || from > to) return rows;
  std::size_t standing = 0;
  for (const auto& point : market.benchmark(from, to)) {
    while (standing + 1 < stored.size() && stored[standing + 1].date <= point.day) ++standing;
    if (stored[standing].date > point.day) continue;
    rows += rows_of(stored[standing].payload);
  }
  return rows;
}

std::vector<PerformanceHistorySnapshotDto> daily_valuations(
    const MarketData& market, const std::vector<PerformanceHistorySnapshotDto>& stored,
    const std::string& from, const std::string& to, std::int64_t first_revision) {
  std::vector<PerformanceHistorySnapshotDto> out;
  if (stored.empty() || from > to) return out;
  std::map<std::string, Series> closes, rates;
  auto closes_of = [&](const HoldingInput& h) -> const Series& {
    const std::string key = h.code + "|" + h.market;
    auto found = closes.find(key);
    if (found == closes.end()) {
      Series series;
      for (const auto& close : market.closes(h.code, h.market, from, to)) series[close.day] = close.close;
      found = closes.emplace(key, std::move(series)).first;
    }
    return found->second;
  };
  auto rates_of = [&](const std::string& currency) -> const Series& {
    auto found = rates.find(currency);
    if (found == rates.end()) {
      Series series;
      // Start a little early so the first market day has a rate on or before it.
      const std::string early = parse_day(from) ? day_text(*parse_day(from) - 10) : from;
      for (const auto& rate : market.fx_history(currency, early, to)) series[rate.day] = rate.close;
      found = rates.emplace(currency, std::move(series)).first;
    }
    return found->second;
  };

  std::size_t standing = 0;
  std::int64_t revision = first_revision;
  for (const auto& point : market.benchmark(from, to)) {
    while (standing + 1 < stored.size() && stored[standing + 1].date <= point.day) ++standing;
    if (stored[standing].date > point.day) continue;
    PerformanceHistorySnapshotDto snapshot{revision++, point.day, stored[standing].payload};
    for (auto& holding : snapshot.payload.holdings) {
      const Series& series = closes_of(holding);
      if (auto found = series.find(point.day); found != series.end()) {
        holding.current_price = found->second;
      }
      if (auto rate = on_or_before(rates_of(holding.currency), point.day)) holding.fx_to_usd = *rate;
    }
    for (auto& balance : snapshot.payload.cash_balances) {
      if (auto rate = on_or_before(rates_of(balance.currency), point.day)) balance.fx_to_usd = *rate;
    }
    out.push_back(std::move(snapshot));
  }
  return out;
}

Result<History> load_history(Storage& storage, const MarketData& market, std::int64_t user_id,
                             const std::string& today, std::size_t most_rows) {
  store::StoredPortfolio portfolio;
  std::vector<store::Snapshot> rows;
  store::TradeSummary trades;
  // One read: the portfolio, its snapshots and its trades as of one moment.
  auto done = storage.read([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(loaded, store::load_portfolio(tx, user_id));
    TRY_ASSIGN(listed, store::list_snapshots(tx, user_id));
    TRY_ASSIGN(summary, store::trade_summary(tx, user_id));
    portfolio = std::move(loaded);
    rows = std::move(listed);
    trades = std::move(summary);
    return {};
  });
  if (!done) return done.failure();
  History history;
  history.revision = portfolio.revision;
  history.transaction_count = trades.count;
  history.eligible_from = trades.first_day;
  TRY_ASSIGN(current, read_stored_payload(portfolio.payload));
  history.current = PerformanceHistorySnapshotDto{portfolio.revision, today, std::move(current)};

  // Every row is counted as it is made, so a history too large is refused before it takes
  // the memory of its reply.
  std::size_t held = rows_of(history.current.payload);
  std::vector<PerformanceHistorySnapshotDto> stored;
  for (const auto& row : rows) {
    TRY_ASSIGN(payload, read_stored_payload(row.payload));
    held += rows_of(payload);
    if (held > most_rows) {
      history.too_large = too_large_text(held, most_rows);
      return history;
    }
    stored.push_back(PerformanceHistorySnapshotDto{row.revision, row.day, std::move(payload)});
  }
  if (!stored.empty()) history.first_day = stored.front().date;
  std::string from = history.first_day;
  if (history.eligible_from && *history.eligible_from > from) from = *history.eligible_from;
  // Without trades there is nothing to chart, so the daily valuations are not made.
  std::vector<PerformanceHistorySnapshotDto> daily;
  if (trades.count > 0) {
    held += daily_rows(market, stored, from, today);
    if (held > most_rows) {
      history.too_large = too_large_text(held, most_rows);
      return history;
    }
    daily = daily_valuations(market, stored, from, today, portfolio.revision + 1);
  }

  // Stored and daily states in day order (daily after stored on the same day).
  std::merge(stored.begin(), stored.end(), daily.begin(), daily.end(),
             std::back_inserter(history.snapshots),
             [](const auto& a, const auto& b) { return a.date < b.date; });
  return history;
}

std::string status_of(const History& history) {
  if (history.transaction_count == 0) return "no_transactions";
  std::set<std::string> days;
  const std::string first = history.eligible_from.value_or("");
  for (const auto& snapshot : history.snapshots) {
    if (snapshot.date >= first) days.insert(snapshot.date);
  }
  if (history.current.date >= first) days.insert(history.current.date);
  return days.size() >= 2 ? "ready" : "insufficient_history";
}

std::string default_benchmark_start(const History& history, const std::string& today) {
  std::string start = history.first_day;
  if (history.eligible_from && (start.empty() || *history.eligible_from < start)) {
    start = *history.eligible_from;
  }
  if (start.empty()) start = day_text(*parse_day(today) - 365);
  // A week earlier so that the first day has an index close on or before it.
  return day_text(*parse_day(start) - 7);
}

}  // namespace

Reply Api::get_performance_history(const store::User& user, const std::string& since_revision,
                                   const std::optional<std::string>& benchmark_from) {
  std::int64_t since = 0;
  if (!since_revision.empty()) {
    const auto [end, error] = std::from_chars(since_revision.data(),
                                              since_revision.data() + since_revision.size(), since);
    if (error != std::errc() || end != since_revision.data() + since_revision.size() || since < 0) {
      return error_reply(400, "since_revision must be a whole number of 0 or more.");
    }
  }
  if (benchmark_from && !benchmark_from->empty() && !parse_day(*benchmark_from)) {
    return error_reply(400, "benchmark_from must be a day written YYYY-MM-DD.");
  }
  const std::string day = today();
  auto history = load_history(storage_, market_, user.id, day, limits_.history_rows_per_reply);
  if (!history) return internal_error(history.error());
  if (history->too_large) return error_reply(413, *history->too_large);
  const std::string start = benchmark_from && !benchmark_from->empty()
                                ? *benchmark_from
                                : default_benchmark_start(*history, day);

  json::Writer out;
  out.begin_object().key("revision").integer(history->revision).key("snapshots").begin_array();
  for (const auto& snapshot : history->snapshots) {
    if (snapshot.revision > since) write(out, snapshot);
  }
  out.end_array().key("current_snapshot");
  write(out, history->current);
  out.key("benchmark").begin_array();
  for (const auto& point : market_.benchmark(start, day)) {
    write(out, BenchmarkHistoryPointDto{point.day, point.close});
  }
  out.end_array().key("status").string(status_of(*history));
  if (history->eligible_from) out.key("eligible_from").string(*history->eligible_from);
  out.key("transaction_count").integer(history->transaction_count)
      .key("market_data").string(market_.source())
      .end_object();
  return json_reply(out.take());
}

Reply Api::get_performance(const store::User& user, const std::string& from) {
  const std::string day = today();
  auto history = load_history(storage_, market_, user.id, day, limits_.history_rows_per_reply);
  if (!history) return internal_error(history.error());
  if (history->too_large) return error_reply(413, *history->too_large);
  std::vector<PerformanceHistorySnapshotDto> snapshots = history->snapshots;
  snapshots.push_back(history->current);
  std::vector<BenchmarkHistoryPointDto> benchmark;
  for (const auto& point : market_.benchmark(default_benchmark_start(*history, day), day)) {
    benchmark.push_back({point.day, point.close});
  }
  PerformanceResponse response;
  if (status_of(*history) == "ready") {
    response = calculate_performance_history(snapshots, benchmark, from, history->eligible_from);
  }
  return json_reply(to_json(response));
}

}  // namespace tarnvelle::server
