#pragma once
// Time-weighted cumulative return of the portfolio between its stored states, beside the
// S&P 500's return over the same days. Pure: no I/O, cannot fail.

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

}  // namespace tarnvelle
