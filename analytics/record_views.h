#pragma once
// Non-owning twins of the history records for the performance command. A ten-year history
// holds over a hundred thousand holdings; reading them as views (texts pointing into the
// parsed argument document) instead of owned strings saves most of the reading time and
// memory. Views are valid while the parser that produced the document is not reused.
// Reading is exactly as strict as for the owning records, with the same failure texts.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/result.h"

namespace tarnvelle {

struct HoldingInputView {
  std::optional<std::string_view> id;
  std::string_view market;
  std::string_view sector;
  std::string_view sub_sector;
  std::string_view code;
  std::string_view currency = "USD";
  std::string_view broker;
  double average_price = 0;
  double quantity = 0;
  double current_price = 0;
  std::optional<double> day_change_percent;
  double fx_to_usd = 1;
  std::string_view note;
};

struct CashBalanceInputView {
  std::optional<std::string_view> id;
  std::string_view broker;
  double original_cash = 0;
  std::string_view currency = "USD";
  double fx_to_usd = 1;
  std::string_view note;
};

struct PerformanceHistoryPayloadView {
  std::vector<HoldingInputView> holdings;
  std::vector<CashBalanceInputView> cash_balances;
};

struct PerformanceHistorySnapshotView {
  std::int64_t revision = 0;
  std::string_view date;
  PerformanceHistoryPayloadView payload;
};

struct BenchmarkHistoryPointView {
  std::string_view date;
  double value = 0;
};

Result<std::vector<PerformanceHistorySnapshotView>> read_performance_history_snapshot_views(
    json::Element value);
Result<std::vector<BenchmarkHistoryPointView>> read_benchmark_point_views(json::Element value);
// The holdings of an analysis, read the same way as read_holding_inputs.
Result<std::vector<HoldingInputView>> read_holding_input_views(json::Element value);

// The holdings analysis of views (SummaryPosition, Allocation and LocalSummary with texts
// pointing into the holdings analysed), written as the same JSON.
struct SummaryPositionView {
  std::string_view id;
  std::string_view market;
  std::string_view sector;
  std::string_view sub_sector;
  std::string_view code;
  std::string_view currency;
  std::string_view broker;
  double average_price = 0;
  double quantity = 0;
  double current_price = 0;
  double fx_to_usd = 1;
  double bought_cost_usd = 0;
  double market_value_usd = 0;
  double net_usd = 0;
  double return_percent = 0;
  double hold_percent = 0;
};

struct AllocationView {
  std::string_view label;
  double value_usd = 0;
  double percentage = 0;
};

struct LocalSummaryView {
  double total_market_value_usd = 0;
  double total_bought_cost_usd = 0;
  double total_net_usd = 0;
  double total_return_percent = 0;
  std::vector<SummaryPositionView> positions;
  std::vector<AllocationView> by_market;
  std::vector<AllocationView> by_sector;
  std::vector<AllocationView> by_broker;
};

void write(json::Writer& out, const SummaryPositionView& position);
void write(json::Writer& out, const AllocationView& allocation);
void write(json::Writer& out, const LocalSummaryView& summary);

}  // namespace tarnvelle
