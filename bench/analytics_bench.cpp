// Main-thread cost of the local calculations, measured end to end through the
// dispatcher (parse the argument text, read the records, compute, write the result JSON),
// beside the time the JSON parser alone needs for the same text and the parts in between.
// After the table it prints each command's end-to-end time as a multiple of parse-only, and
// the money comparison's time as a multiple of the performance history's on the same input.
// Build the target analytics_bench (benchmarks on, release flags) and run it; it takes
// about a minute.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "analytics/holdings_analysis.h"
#include "analytics/money_comparison.h"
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

// The command reads the holdings as views into the parsed document.
void BM_AnalyzeHoldings_ParseAndRead(benchmark::State& state) {
  const std::string& text = holdings_text(static_cast<int>(state.range(0)));
  simdjson::dom::parser parser;
  (void)json::parse(parser, text);  // warm: the parser's memory is in place
  for (auto _ : state) {
    auto root = json::parse(parser, text);
    auto holdings = read_holding_input_views(*json::member(*root, "holdings"));
    benchmark::DoNotOptimize(holdings);
  }
}

void BM_AnalyzeHoldings_Compute(benchmark::State& state) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, holdings_text(static_cast<int>(state.range(0))));
  auto holdings = read_holding_input_views(*json::member(*root, "holdings"));
  for (auto _ : state) {
    auto summary = analyze_holding_views(*holdings);
    benchmark::DoNotOptimize(summary);
  }
}

void BM_AnalyzeHoldings_Write(benchmark::State& state) {
  simdjson::dom::parser parser;
  auto root = json::parse(parser, holdings_text(static_cast<int>(state.range(0))));
  auto holdings = read_holding_input_views(*json::member(*root, "holdings"));
  auto summary = analyze_holding_views(*holdings);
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

// ---- calculate_money_comparison, on the performance history's input ----

void BM_MoneyComparison_ComputeAndWrite(benchmark::State& state) {
  simdjson::dom::parser parser;
  HistoryInput input = read_history(parser);
  for (auto _ : state) {
    auto comparison = calculate_money_comparison(input.snapshots, input.benchmark, input.from,
                                                 std::nullopt);
    std::string out = to_json(comparison);
    benchmark::DoNotOptimize(out);
  }
}

void BM_MoneyComparison_EndToEnd(benchmark::State& state) {
  EndToEnd(state, "calculate_money_comparison", history_text());
}

// Both commands in turns within one loop (the order swapping every round), timed call by
// call on the wall clock and the thread's CPU clock, so that both meet the same load on a
// shared machine; the counters are each command's fastest call and median call, and the
// ratio of the medians.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class Performance, class Money>
void Alternating(benchmark::State& state, const Performance& performance, const Money& money) {
  performance();  // warm
  money();
  std::vector<double> wall[2], cpu[2];
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (round + turn) % 2;
      const double cpu_start = thread_cpu_ms();
      const auto wall_start = std::chrono::steady_clock::now();
      if (which == 0) {
        performance();
      } else {
        money();
      }
      wall[which].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
              .count());
      cpu[which].push_back(thread_cpu_ms() - cpu_start);
    }
    ++round;
  }
  auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  state.counters["perf_ms"] = median(wall[0]);
  state.counters["money_ms"] = median(wall[1]);
  state.counters["perf_cpu_ms"] = median(cpu[0]);
  state.counters["money_cpu_ms"] = median(cpu[1]);
  state.counters["perf_min_ms"] = fastest(wall[0]);
  state.counters["money_min_ms"] = fastest(wall[1]);
  state.counters["ratio"] = median(wall[1]) / median(wall[0]);
  state.counters["cpu_ratio"] = median(cpu[1]) / median(cpu[0]);
}

void BM_MoneyAgainstPerformance_EndToEnd(benchmark::State& state) {
  auto call = [&state](const char* name) {
    return [&state, name] {
      auto result = run_command(commands(), name, history_text());
      if (!result) state.SkipWithError(result.error().c_str());
      benchmark::DoNotOptimize(result);
    };
  };
  Alternating(state, call("calculate_performance_history"), call("calculate_money_comparison"));
}

// The pure calculations and their JSON, on the views read once.
void BM_MoneyAgainstPerformance_ComputeAndWrite(benchmark::State& state) {
  simdjson::dom::parser parser;
  HistoryInput input = read_history(parser);
  Alternating(
      state,
      [&] {
        std::string out = to_json(calculate_performance_history(input.snapshots, input.benchmark,
                                                                input.from, std::nullopt));
        benchmark::DoNotOptimize(out);
      },
      [&] {
        std::string out = to_json(
            calculate_money_comparison(input.snapshots, input.benchmark, input.from, std::nullopt));
        benchmark::DoNotOptimize(out);
      });
}

BENCHMARK(BM_MoneyAgainstPerformance_EndToEnd)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_MoneyAgainstPerformance_ComputeAndWrite)->Unit(benchmark::kMillisecond)->Iterations(100);

// The two commands' own benchmarks follow each other, so that both meet similar load.
BENCHMARK(BM_PerformanceHistory_ParseOnly)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_ParseAndRead)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_ComputeAndWrite)->Apply(Repeated);
BENCHMARK(BM_MoneyComparison_ComputeAndWrite)->Apply(Repeated);
BENCHMARK(BM_PerformanceHistory_EndToEnd)->Apply(Repeated);
BENCHMARK(BM_MoneyComparison_EndToEnd)->Apply(Repeated);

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
    ratio("calculate_money_comparison", "BM_MoneyComparison_EndToEnd",
          "BM_PerformanceHistory_ParseOnly");
    std::printf("\nMoney comparison against the performance history, same input (budget 1.2x):\n");
    against("end to end", "BM_MoneyComparison_EndToEnd", "BM_PerformanceHistory_EndToEnd");
    against("compute and write", "BM_MoneyComparison_ComputeAndWrite",
            "BM_PerformanceHistory_ComputeAndWrite");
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

  void against(const char* what, const std::string& money, const std::string& performance) {
    auto m = times_.find(money);
    auto p = times_.find(performance);
    if (m == times_.end() || p == times_.end()) return;
    std::printf("  %s: money comparison %.2f ms (cpu %.2f), performance history %.2f ms "
                "(cpu %.2f), ratio %.2fx (cpu %.2fx)\n",
                what, m->second.wall, m->second.cpu, p->second.wall, p->second.cpu,
                m->second.wall / p->second.wall, m->second.cpu / p->second.cpu);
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
