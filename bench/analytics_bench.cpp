// Main-thread cost of the two local calculations, measured end to end through the
// dispatcher (parse the argument text, read the records, compute, write the result JSON),
// beside the time the JSON parser alone needs for the same text and the parts in between.
// After the table it prints each command's end-to-end time as a multiple of parse-only.
// Build the target analytics_bench (benchmarks on, release flags) and run it; it takes
// about a minute.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "analytics/holdings_analysis.h"
#include "analytics/performance_history.h"
#include "bench/analytics_inputs.h"
#include "host/app_commands.h"
#include "bridge/dispatcher.h"

namespace tarnvelle::bench {
namespace {

constexpr int history_days = 2607;
constexpr int history_holdings = 50;

const std::string& holdings_text(int count) {
  static std::map<int, std::string> texts;
  auto found = texts.find(count);
  if (found == texts.end()) found = texts.emplace(count, analyze_holdings_arguments(count)).first;
  return found->second;
}

const std::string& history_text() {
  static const std::string text = performance_history_arguments(history_days, history_holdings);
  return text;
}

const CommandTable& commands() {
  static const CommandTable table = [] {
    CommandTable t;
    add_analytics_commands(t);
    return t;
  }();
  return table;
}

void set_bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The dispatcher keeps one parser per thread, so parsing is measured with a warm parser.
void ParseOnly(benchmark::State& state, const std::string& text) {
  simdjson::dom::parser parser;
  (void)json::parse(parser, text);  // warm: the parser's memory is in place
  for (auto _ : state) {
    auto root = json::parse(parser, text);
    if (!root) state.SkipWithError(root.error().c_str());
    benchmark::DoNotOptimize(root);
  }
  set_bytes(state, text);
}

void EndToEnd(benchmark::State& state, const char* command, const std::string& text) {
  (void)run_command(commands(), command, text);  // warm, as every call after the first is
  for (auto _ : state) {
    auto result = run_command(commands(), command, text);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  set_bytes(state, text);
}

// ---- analyze_holdings ----

void BM_AnalyzeHoldings_ParseOnly(benchmark::State& state) {
  ParseOnly(state, holdings_text(static_cast<int>(state.range(0))));
}

void BM_AnalyzeHoldings_ParseAndRead(benchmark::State& state) {
  const std::string& text = holdings_text(static_cast<int>(state.range(0)));
  simdjson::dom::parser parser;
  (void)json::parse(parser, text);  // warm: the parser's memory is in place
  for (auto _ : state) {
    auto root = json::parse(parser, text);
    auto holdings = read_holding_inputs(*json::member(*root, "holdings"));
    benchmark::DoNotOptimize(holdings);
  }
}

void BM_AnalyzeHoldings_Compute(benchmark::State& state) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, holdings_text(static_cast<int>(state.range(0))));
  auto holdings = read_holding_inputs(*json::member(*root, "holdings"));
  for (auto _ : state) {
    auto summary = analyze_holdings(*holdings);
    benchmark::DoNotOptimize(summary);
  }
}

void BM_AnalyzeHoldings_Write(benchmark::State& state) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, holdings_text(static_cast<int>(state.range(0))));
  auto summary = analyze_holdings(*read_holding_inputs(*json::member(*root, "holdings")));
  for (auto _ : state) {
    std::string out = to_json(summary);
    benchmark::DoNotOptimize(out);
  }
}

void BM_AnalyzeHoldings_EndToEnd(benchmark::State& state) {
  EndToEnd(state, "analyze_holdings", holdings_text(static_cast<int>(state.range(0))));
}

// The machines are shared: each figure is repeated and the fastest repetition is the one
// compared (load only ever adds time).
void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

void Holdings(benchmark::internal::Benchmark* b) {
  Repeated(b);
  b->Arg(1000)->Arg(10000);
}

BENCHMARK(BM_AnalyzeHoldings_ParseOnly)->Apply(Holdings);
BENCHMARK(BM_AnalyzeHoldings_ParseAndRead)->Apply(Holdings);
BENCHMARK(BM_AnalyzeHoldings_Compute)->Apply(Holdings);
BENCHMARK(BM_AnalyzeHoldings_Write)->Apply(Holdings);
BENCHMARK(BM_AnalyzeHoldings_EndToEnd)->Apply(Holdings);

// ---- calculate_performance_history ----

// The command reads the history as views into the parsed document.
struct HistoryInput {
  std::vector<PerformanceHistorySnapshotView> snapshots;
  std::vector<BenchmarkHistoryPointView> benchmark;
  std::string_view from;
};

HistoryInput read_history(simdjson::dom::parser& parser) {
  auto root = json::parse(parser, history_text());
  auto snapshots = read_performance_history_snapshot_views(*json::member(*root, "snapshots"));
  auto points = read_benchmark_point_views(*json::member(*root, "benchmark"));
  std::string_view from = json::member(*root, "from")->get_string().value_unsafe();
  return {std::move(*snapshots), std::move(*points), from};
}

void BM_PerformanceHistory_ParseOnly(benchmark::State& state) { ParseOnly(state, history_text()); }

void BM_PerformanceHistory_ParseAndRead(benchmark::State& state) {
  simdjson::dom::parser parser;
  (void)read_history(parser);  // warm
  for (auto _ : state) {
    HistoryInput input = read_history(parser);
    benchmark::DoNotOptimize(input);
  }
  set_bytes(state, history_text());
}

void BM_PerformanceHistory_ComputeAndWrite(benchmark::State& state) {
  simdjson::dom::parser parser;
  HistoryInput input = read_history(parser);
  for (auto _ : state) {
    auto response = calculate_performance_history(input.snapshots, input.benchmark, input.from,
                                                  std::nullopt);
    std::string out = to_json(response);
    benchmark::DoNotOptimize(out);
  }
}

void BM_PerformanceHistory_EndToEnd(benchmark::State& state) {
  EndToEnd(state, "calculate_performance_history", history_text());
}

BENCHMARK(BM_PerformanceHistory_ParseOnly)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_ParseAndRead)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_ComputeAndWrite)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_EndToEnd)->Apply(Repeated);

// Prints the usual table, then end-to-end ÷ parse-only for every input (fastest
// repetitions, wall-clock time).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" &&
          !run.error_occurred) {
        std::string name = run.run_name.function_name +
                           (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        times_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nInput sizes: analyze_holdings 1000 holdings %zu bytes, 10000 holdings %zu bytes; "
                "calculate_performance_history %d snapshots x %d holdings %zu bytes\n",
                holdings_text(1000).size(), holdings_text(10000).size(), history_days,
                history_holdings, history_text().size());
    ratio("analyze_holdings (1000 holdings)", "BM_AnalyzeHoldings_EndToEnd/1000",
          "BM_AnalyzeHoldings_ParseOnly/1000");
    ratio("analyze_holdings (10000 holdings)", "BM_AnalyzeHoldings_EndToEnd/10000",
          "BM_AnalyzeHoldings_ParseOnly/10000");
    ratio("calculate_performance_history", "BM_PerformanceHistory_EndToEnd",
          "BM_PerformanceHistory_ParseOnly");
  }

 private:
  void ratio(const char* what, const std::string& end_to_end, const std::string& parse_only) {
    auto whole = times_.find(end_to_end);
    auto parse = times_.find(parse_only);
    if (whole == times_.end() || parse == times_.end()) return;
    std::printf("%s: end to end %.2f ms (cpu %.2f), parse only %.2f ms (cpu %.2f), "
                "ratio %.2fx (cpu %.2fx)\n",
                what, whole->second.wall, whole->second.cpu, parse->second.wall, parse->second.cpu,
                whole->second.wall / parse->second.wall, whole->second.cpu / parse->second.cpu);
  }

  struct Times {
    double wall;
    double cpu;
  };
  std::map<std::string, Times> times_;
};

}  // namespace
}  // namespace tarnvelle::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tarnvelle::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
