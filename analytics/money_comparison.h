#pragma once
// The portfolio's money against an index twin: the money that went in and out of the
// portfolio between its stored states, the same money put into the index on the same days,
// and what each is worth at the end. Built on the performance history's selection of the
// snapshots, so both calculations always speak of the same snapshots. Pure: no I/O,
// cannot fail.
//
// Flows. Between two consecutive effective snapshots C and N, the time-weighted return
// values C's lines at N's prices (T); what it leaves out is the money that came in or went
// out: flow(N) = value(N) − T, dated N's day (positive: money in). The opening snapshot
// counts as a flow of its value on the start day. A flow whose size is at most 1e-9 times
// the larger of value(N) and T is rounding, not money, and is dropped; so is a flow that is
// not finite.
//
// Index level on a day: the benchmark's close on that day, else the last close before it;
// a day with no close on or before it takes the first close after it and is listed in
// `adjusted_days`.
//
// With E the last effective snapshot's day and V its value:
// - twin: units = Σ flow ÷ level(flow's day), twin value B = units × level(E) (negative
//   when more went out than the twin holds; given as it is), money gap = V − B;
// - PME = (Σ over outflows of |flow| × level(E)/level(day) + V) ÷ (Σ over inflows of
//   flow × level(E)/level(day)); 1 is a tie, null without inflows;
// - money-weighted returns (actual/365): the account's (flows negated, +V at E), the
//   twin's (+B at E), and the direct alpha (flows scaled by level(E)/level(day), negated,
//   +V at E). Rates are per year when E is at least 365 days after the first flow;
//   otherwise they are the period's rate and `annualised` is false. Where no rate exists
//   (no change of sign) or the days cannot be counted, the rate is null.
//
// With fewer than two effective snapshots or no usable close, the result is empty: no
// flows, no series, every number null, `annualised` false.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/record_views.h"
#include "analytics/records.h"
#include "base/json_writer.h"

namespace tarnvelle {

struct MoneyFlow {
  std::string date;
  double amount = 0;  // US dollars; positive: money in
};

// One benchmark day of the comparison.
struct MoneyComparisonPoint {
  std::string date;
  double account_value = 0;  // the last snapshot standing on that day, at its own prices
  double twin_value = 0;     // the twin's units bought by then, at that day's close
  double net_invested = 0;   // the flows up to and including that day
};

struct MoneyComparison {
  static constexpr double none = std::numeric_limits<double>::quiet_NaN();  // written as null

  std::vector<MoneyFlow> flows;
  double account_value = none;
  double twin_value = none;
  double money_gap = none;
  double pme = none;
  double account_mwr = none;
  double twin_mwr = none;
  double direct_alpha = none;
  bool annualised = false;
  std::optional<std::int64_t> days;  // from the first flow to E
  std::vector<std::string> adjusted_days;
  std::vector<MoneyComparisonPoint> series;
};

MoneyComparison calculate_money_comparison(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from);

// The same calculation over views of the parsed arguments (what the bridge command uses).
MoneyComparison calculate_money_comparison(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from);

// An amount on a day counted from any fixed origin.
struct DatedAmount {
  std::int64_t day;
  double amount;
};

// The rate r at which the amounts' value is zero (actual/365):
// Σ amount × (1 + r)^(−(day − first day) / unit) = 0, where unit is 365 days when the
// amounts span at least that, else their span: a rate per year, or over the span when it is
// shorter. The root is bracketed on (−0.999999, 1e6] before it is refined; when several
// brackets exist, the root nearest 0 is taken. nullopt when the amounts never change sign
// or no bracket is found.
std::optional<double> money_weighted_rate(const std::vector<DatedAmount>& amounts);

// Fields in the order above; numbers that are not finite as null.
void write(json::Writer& out, const MoneyFlow& flow);
void write(json::Writer& out, const MoneyComparisonPoint& point);
void write(json::Writer& out, const MoneyComparison& comparison);

}  // namespace tarnvelle
