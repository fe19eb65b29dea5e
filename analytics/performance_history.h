#pragma once
// Time-weighted cumulative return of the portfolio between its stored states, beside the
// S&P 500's return over the same days. Pure: no I/O, cannot fail.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/record_views.h"
#include "analytics/records.h"

namespace tarnvelle {

PerformanceResponse calculate_performance_history(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, const std::string& from,
    const std::optional<std::string>& eligible_from);

// The same calculation over views of the parsed arguments (what the bridge command uses).
PerformanceResponse calculate_performance_history(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from);

// ---- The steps shared with other calculations over the same history ----
// Eligibility, the snapshot filter, the benchmark table, the date axis, the start day, the
// bucketing and the effective list, exactly as the performance history takes them, so that
// a calculation built on them speaks of the same snapshots.

// A snapshot of the effective list: its input, its bucket revision (below 0 counts as 0)
// and its value at its own prices and rates (finite).
template <class Snapshot>
struct EffectiveSnapshot {
  const Snapshot* input;
  std::int64_t revision;
  double value;
};

template <class Snapshot>
struct HistorySelection {
  // Usable closes by day (the last point of a day wins); keys view the input's texts.
  std::map<std::string_view, double> benchmark;
  // The start day (a view of an input text); nullopt when the axis has none, and then the
  // effective list is empty.
  std::optional<std::string_view> start_day;
  // The opening snapshot (if any), then every later one, in axis order.
  std::vector<EffectiveSnapshot<Snapshot>> effective;
};

HistorySelection<PerformanceHistorySnapshotDto> select_history(
    const std::vector<PerformanceHistorySnapshotDto>& snapshots,
    const std::vector<BenchmarkHistoryPointDto>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from);
HistorySelection<PerformanceHistorySnapshotView> select_history(
    const std::vector<PerformanceHistorySnapshotView>& snapshots,
    const std::vector<BenchmarkHistoryPointView>& benchmark, std::string_view from,
    const std::optional<std::string>& eligible_from);

// For every period of the effective list, the earlier snapshot's lines valued at the later
// snapshot's prices and rates (a line keeps its own price where the later snapshot has no
// finite price above 0 for its key): element i is the value of effective[i - 1] at
// effective[i]'s prices; element 0 is 0. The time-weighted return compares element i with
// effective[i - 1]'s own value.
std::vector<double> carried_values(
    const std::vector<EffectiveSnapshot<PerformanceHistorySnapshotDto>>& effective);
std::vector<double> carried_values(
    const std::vector<EffectiveSnapshot<PerformanceHistorySnapshotView>>& effective);

}  // namespace tarnvelle
