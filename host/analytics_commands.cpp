#include "analytics/holdings_analysis.h"
#include "analytics/money_comparison.h"
#include "analytics/performance_history.h"
#include "analytics/record_views.h"
#include "analytics/records.h"
#include "host/app_commands.h"

namespace tarnvelle {

namespace {

Result<std::string> analyze_holdings_command(const CommandArgs& args, const CommandContext&) {
  // Views into the argument document, which lives until the command returns.
  TRY_ASSIGN(holdings, args.record("holdings", read_holding_input_views));
  return to_json(analyze_holding_views(holdings));
}

Result<std::string> calculate_performance_history_command(const CommandArgs& args,
                                                          const CommandContext&) {
  // Views into the argument document, which lives until the command returns.
  TRY_ASSIGN(snapshots, args.record("snapshots", read_performance_history_snapshot_views));
  TRY_ASSIGN(benchmark, args.record("benchmark", read_benchmark_point_views));
  TRY_ASSIGN(from, args.text("from"));
  TRY_ASSIGN(eligible_from, args.optional_text("eligibleFrom"));
  return to_json(calculate_performance_history(snapshots, benchmark, from, eligible_from));
}

// The same arguments as the performance history, read the same way.
Result<std::string> calculate_money_comparison_command(const CommandArgs& args,
                                                       const CommandContext&) {
  TRY_ASSIGN(snapshots, args.record("snapshots", read_performance_history_snapshot_views));
  TRY_ASSIGN(benchmark, args.record("benchmark", read_benchmark_point_views));
  TRY_ASSIGN(from, args.text("from"));
  TRY_ASSIGN(eligible_from, args.optional_text("eligibleFrom"));
  return to_json(calculate_money_comparison(snapshots, benchmark, from, eligible_from));
}

}  // namespace

// The local calculations run on the window thread: they are short and need no I/O.
void add_analytics_commands(CommandTable& table) {
  table.add("analyze_holdings", CommandThread::Main, analyze_holdings_command);
  table.add("calculate_performance_history", CommandThread::Main,
            calculate_performance_history_command);
  table.add("calculate_money_comparison", CommandThread::Main, calculate_money_comparison_command);
}

}  // namespace tarnvelle
