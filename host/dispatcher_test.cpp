/*
 * Tests the bridge dispatcher end to end. Small tables of commands are run either synchronously
 * through run_command or through a Dispatcher and WorkerPool, and their answers or failure texts
 * are compared exactly. The cases cover unknown names, missing and mistyped arguments, the
 * analytics commands' argument order and output, and mangled inputs. They also cover which thread
 * replies, reply order, pool growth behind hanging calls, nested calls, and when a thread's JSON
 * parser keeps or gives back its memory.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "host/app_commands.h"

namespace tarnvelle {
namespace {

// Holds one Main command that echoes a required text plus an optional suffix, and one Worker
// command that always fails. Between them they exercise both reply paths and both kinds of
// outcome.
CommandTable echo_table() {
  CommandTable table;
  table.add("echo_text", CommandThread::Main,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(text, args.text("text"));
              TRY_ASSIGN(suffix, args.optional_text("suffix"));
              // A handler answers with JSON text, so the joined string is quoted. A missing or
              // null suffix adds nothing, so text a gives "a".
              return "\"" + text + suffix.value_or("") + "\"";
            });
  table.add("fails", CommandThread::Worker,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              return fail("The service is down.");
            });
  return table;
}

TEST(Dispatch, TextsOfUnknownNamesArgumentsAndOwnFailures) {
  auto table = echo_table();
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    // Holds the expected answer when ok is true, and the expected failure text otherwise.
    const char* outcome;
  } cases[] = {
      {"nope", "{}", false, "Command nope not found"},
      {"echo_text", "{}", false,
       "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
      {"echo_text", R"({"text":5})", false,
       "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
      {"echo_text", R"({"text":"a","suffix":null})", true, "\"a\""},
      {"echo_text", R"({"text":"a","suffix":"b"})", true, "\"ab\""},
      {"fails", "{}", false, "The service is down."},
  };
  // fails is a Worker command, yet run_command runs it on this thread. Its own failure text comes
  // back with no wrapping added.
  for (const auto& c : cases) {
    auto outcome = run_command(table, c.name, c.args);
    ASSERT_EQ(outcome.ok(), c.ok) << c.name << " " << c.args;
    EXPECT_EQ(c.ok ? outcome.value() : outcome.error(), c.outcome);
  }
}

TEST(Dispatch, MainRepliesInlineWorkerRepliesFromThePool) {
  auto table = echo_table();
  WorkerPool pool(2);
  Dispatcher dispatcher(table, pool, {});
  // A Main command replies inside dispatch, so the flag is already set when dispatch returns and
  // needs no synchronisation.
  bool main_replied = false;
  dispatcher.dispatch("echo_text", R"({"text":"x"})", [&](Result<std::string> r) {
    main_replied = r.ok();
  });
  EXPECT_TRUE(main_replied);

  // The Worker reply comes later from a pool thread. get on the future blocks this thread until
  // set_value runs there.
  std::promise<std::string> answer;
  dispatcher.dispatch("fails", "{}", [&](Result<std::string> r) { answer.set_value(r.error()); });
  EXPECT_EQ(answer.get_future().get(), "The service is down.");
}

}  // namespace
}  // namespace tarnvelle

namespace tarnvelle {
namespace {

// Holds only the local analytics commands, which need no service settings from the environment.
CommandTable analytics_table() {
  CommandTable table;
  add_analytics_commands(table);
  return table;
}

// Two snapshots of one holding, priced 10 and then 11 on consecutive days, so the account series
// rises between them.
constexpr const char* one_snapshot =
    R"([{"revision":1,"date":"2024-01-02","payload":{"holdings":[{"market":"US","sector":"",)"
    R"("code":"A","broker":"B","quantity":1,"current_price":10}],"cash_balances":[]}},)"
    R"({"revision":2,"date":"2024-01-03","payload":{"holdings":[{"market":"US","sector":"",)"
    R"("code":"A","broker":"B","quantity":1,"current_price":11}],"cash_balances":[]}}])";

// Adds a one-point benchmark and a from date. extra is spliced in just before the closing brace,
// so a non-empty extra must begin with a comma.
std::string performance_args(const std::string& extra) {
  return std::string(R"({"snapshots":)") + one_snapshot +
         R"(,"benchmark":[{"date":"2024-01-02","value":100}],"from":"2024-01-01")" + extra + "}";
}

TEST(AnalyticsDispatch, ArgumentTexts) {
  auto table = analytics_table();
  struct Case {
    const char* name;
    std::string args;
    const char* failure;
  } cases[] = {
      {"analyze_holdings", "{}",
       "invalid args `holdings` for command `analyze_holdings`: command analyze_holdings missing "
       "required key holdings"},
      {"analyze_holdings", R"({"holdings":null})",
       "invalid args `holdings` for command `analyze_holdings`: invalid type: null, expected a "
       "sequence"},
      {"analyze_holdings", R"({"holdings":[{"market":"US","code":"A","broker":"B"}]})",
       "invalid args `holdings` for command `analyze_holdings`: missing field `sector`"},
      // Arguments are read in parameter order: the first bad one is reported.
      {"calculate_performance_history", R"({"benchmark":5,"from":1})",
       "invalid args `snapshots` for command `calculate_performance_history`: command "
       "calculate_performance_history missing required key snapshots"},
      {"calculate_performance_history", R"({"snapshots":[],"benchmark":[{"date":"d"}]})",
       "invalid args `benchmark` for command `calculate_performance_history`: missing field "
       "`value`"},
      {"calculate_performance_history", R"({"snapshots":[],"benchmark":[]})",
       "invalid args `from` for command `calculate_performance_history`: command "
       "calculate_performance_history missing required key from"},
      {"calculate_performance_history", R"({"snapshots":[{"revision":1.5}],"benchmark":[]})",
       "invalid args `snapshots` for command `calculate_performance_history`: invalid type: "
       "floating point `1.5`, expected i64"},
      {"calculate_performance_history", performance_args(R"(,"eligibleFrom":20240101)"),
       "invalid args `eligibleFrom` for command `calculate_performance_history`: invalid type: "
       "integer `20240101`, expected a string"},
      {"calculate_performance_histories", "{}", "Command calculate_performance_histories not found"},
  };
  // Every case must fail, and the whole failure text must match, wrapping prefix included.
  for (const auto& c : cases) {
    auto outcome = run_command(table, c.name, c.args);
    ASSERT_FALSE(outcome) << c.args;
    EXPECT_EQ(outcome.error(), c.failure) << c.args;
  }
}

TEST(AnalyticsDispatch, EligibleFromMissingOrNullMeansNoBound) {
  auto table = analytics_table();
  // 11 against 10 on the second day shows as 10 percent with the trailing digits the double
  // arithmetic leaves. The texts are compared exactly, so any change in how the percentage is
  // computed shows up here.
  const std::string unbounded =
      R"({"account":[{"date":"2024-01-02","value_percent":0},)"
      R"({"date":"2024-01-03","value_percent":10.000000000000009}],)"
      R"("spx":[{"date":"2024-01-02","value_percent":0}]})";
  // A missing eligibleFrom and an explicit null must give the same text, as optional_text treats
  // them alike.
  for (const char* extra : {"", R"(,"eligibleFrom":null)"}) {
    auto outcome = run_command(table, "calculate_performance_history", performance_args(extra));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, unbounded) << extra;
  }
  // With eligibleFrom on the second day, that day's account value reads 0 where the unbounded run
  // gave 10. The benchmark series is unchanged.
  auto bounded = run_command(table, "calculate_performance_history",
                             performance_args(R"(,"eligibleFrom":"2024-01-03")"));
  ASSERT_TRUE(bounded) << bounded.error();
  EXPECT_EQ(*bounded,
            R"({"account":[{"date":"2024-01-02","value_percent":0},)"
            R"({"date":"2024-01-03","value_percent":0}],"spx":[{"date":"2024-01-02","value_percent":0}]})");
}

// Mangled argument texts (cut, bytes changed, pieces repeated) give a failure text or a
// valid JSON result, never a crash; run under the sanitizers this also checks memory use.
TEST(AnalyticsDispatch, MangledArgumentsGiveATextOrValidJson) {
  auto table = analytics_table();
  // One seed per command kind. The holdings seed already carries edge values: a null id, a padded
  // market and prices near the double limit.
  const std::string seeds[][2] = {
      {"calculate_performance_history", performance_args(R"(,"eligibleFrom":null)")},
      {"analyze_holdings",
       R"({"holdings":[{"id":null,"market":" US","sector":"Tech","code":"A","broker":"B",)"
       R"("quantity":2,"average_price":1e308,"current_price":1.5e308,"fx_to_usd":10}]})"},
  };
  // The replacement bytes are JSON punctuation, number parts and escape characters. Changed texts
  // therefore stay close to JSON and reach the readers behind the parser, not only the parser
  // itself.
  const char replacements[] = {'"', '{', '}', '[', ']', ',', ':', '0', '-', 'e', '.', ' ', '\\', 'n'};
  // A fixed seed makes every run apply the same mutations, so a failing text can be reproduced.
  std::mt19937 random(12345);
  simdjson::dom::parser checker;
  for (const auto& seed : seeds) {
    // Rounds cycle through three mutations: cutting the text at a random point, overwriting one
    // byte, and inserting a copy of up to 39 bytes taken from one random spot at another.
    for (int round = 0; round < 1500; ++round) {
      std::string text = seed[1];
      // Both seeds are non-empty, so size() - 1 does not wrap.
      std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
      switch (round % 3) {
        case 0: text.resize(at(random)); break;
        case 1: text[at(random)] = replacements[random() % sizeof replacements]; break;
        default: {
          std::size_t from = at(random);
          text.insert(at(random), text.substr(from, random() % 40));
        }
      }
      auto outcome = run_command(table, seed[0], text);
      // A success must parse again as JSON. A failure must at least carry a non-empty text.
      if (outcome) {
        EXPECT_TRUE(json::parse(checker, *outcome)) << text << " -> " << *outcome;
      } else {
        EXPECT_FALSE(outcome.error().empty()) << text;
      }
    }
  }
}

TEST(AnalyticsDispatch, AnalysisRunsInlineOnTheCallingThread) {
  auto table = analytics_table();
  ASSERT_NE(table.find("analyze_holdings"), nullptr);
  EXPECT_EQ(table.find("analyze_holdings")->thread, CommandThread::Main);
  EXPECT_EQ(table.find("calculate_performance_history")->thread, CommandThread::Main);
  // Main commands never reach the pool, so one thread is enough.
  WorkerPool pool(1);
  Dispatcher dispatcher(table, pool, {});
  std::optional<std::string> answer;
  dispatcher.dispatch("analyze_holdings",
                      R"({"holdings":[{"market":" US ","sector":"Tech","code":"A","broker":"B",)"
                      R"("quantity":2,"average_price":5,"current_price":10,"fx_to_usd":0}]})",
                      [&](Result<std::string> r) { answer = r.ok() ? *r : r.error(); });
  // answer is already set when dispatch returns, which shows the reply ran on this thread.
  ASSERT_TRUE(answer);
  // 2 shares bought at 5 and priced at 10 give 10 cost, 20 value and 100 percent return. fx_to_usd
  // of 0 comes out as 1, and the padded market is trimmed only in by_market.
  EXPECT_EQ(*answer,
            R"({"total_market_value_usd":20,"total_bought_cost_usd":10,"total_net_usd":10,)"
            R"("total_return_percent":100,"positions":[{"id":"","market":" US ","sector":"Tech",)"
            R"("sub_sector":"","code":"A","currency":"USD","broker":"B","average_price":5,)"
            R"("quantity":2,"current_price":10,"fx_to_usd":1,"bought_cost_usd":10,)"
            R"("market_value_usd":20,"net_usd":10,"return_percent":100,"hold_percent":100}],)"
            R"("by_market":[{"label":"US","value_usd":20,"percentage":100}],)"
            R"("by_sector":[{"label":"Tech","value_usd":20,"percentage":100}],)"
            R"("by_broker":[{"label":"B","value_usd":20,"percentage":100}]})");
}

TEST(Dispatch, WorkerAnswersArriveInAnyOrder) {
  // The slow command blocks on a shared future until the test releases it, which happens only
  // after the fast answer has arrived.
  std::promise<void> release_slow;
  auto slow_may_finish = release_slow.get_future().share();
  CommandTable table;
  table.add("slow", CommandThread::Worker,
            [slow_may_finish](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              slow_may_finish.wait();
              return std::string("\"slow\"");
            });
  table.add("fast", CommandThread::Worker,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              return std::string("\"fast\"");
            });
  // Two threads let both commands be in flight at once.
  WorkerPool pool(2);
  Dispatcher dispatcher(table, pool, {});
  std::mutex mutex;
  std::vector<std::string> order;
  std::promise<void> fast_done, slow_done;
  // Replies arrive on different pool threads, so order is changed only under the mutex.
  dispatcher.dispatch("slow", "{}", [&](Result<std::string> r) {
    std::lock_guard lock(mutex);
    order.push_back(*r);
    slow_done.set_value();
  });
  dispatcher.dispatch("fast", "{}", [&](Result<std::string> r) {
    {
      std::lock_guard lock(mutex);
      order.push_back(*r);
    }
    fast_done.set_value();
  });
  // Slow is released only after fast has replied. The expected order is therefore fast then slow,
  // and a pool that ran its tasks one after another would hang here.
  fast_done.get_future().wait();
  release_slow.set_value();
  slow_done.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"\"fast\"", "\"slow\""}));
}

// Requests have no timeout: calls that hang on the network must not hold up later ones,
// however many hang at once and however few threads the pool started with.
TEST(Dispatch, WorkerCallsBehindHangingOnesStillRun) {
  std::promise<void> release_hanging;
  auto hanging_may_finish = release_hanging.get_future().share();
  CommandTable table;
  table.add("hanging", CommandThread::Worker,
            [hanging_may_finish](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              hanging_may_finish.wait();
              return std::string("null");
            });
  table.add("quick", CommandThread::Worker,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              return std::string("\"quick\"");
            });
  // The pool starts with one thread, fewer than the three hanging calls, so quick can answer only
  // if post adds threads.
  WorkerPool pool(1);
  {
    Dispatcher dispatcher(table, pool, {});
    constexpr int hanging_calls = 3;
    std::vector<std::promise<void>> hanging_done(hanging_calls);
    for (auto& done : hanging_done) {
      // Each reply captures its own promise by reference. The promises must therefore outlive the
      // replies, which the waits below ensure.
      dispatcher.dispatch("hanging", "{}", [&done](Result<std::string>) { done.set_value(); });
    }
    std::promise<std::string> quick_answer;
    dispatcher.dispatch("quick", "{}",
                        [&](Result<std::string> r) { quick_answer.set_value(r ? *r : r.error()); });
    EXPECT_EQ(quick_answer.get_future().get(), "\"quick\"");
    // The hanging calls are released and awaited inside the block, before their promises go away.
    // The pool's destructor then finds only idle threads to join.
    release_hanging.set_value();
    for (auto& done : hanging_done) done.get_future().wait();
  }
}

TEST(Dispatch, MalformedArgumentTextFailsWithoutRunningTheCommand) {
  CommandTable table;
  bool ran = false;
  table.add("probe", CommandThread::Main,
            [&ran](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              ran = true;
              return std::string("null");
            });
  // 100000 nested brackets go far deeper than the parser's depth limit. The other texts are a cut
  // object and a byte that is never valid UTF-8.
  const std::string deep(100000, '[');
  for (const std::string& args : {std::string("{\"a\":"), deep, std::string("\xff")}) {
    auto outcome = run_command(table, "probe", args);
    EXPECT_FALSE(outcome);
    // rfind at position 0 checks that the failure starts with the prefix execute gives parse
    // failures.
    EXPECT_EQ(outcome.error().rfind("invalid args for command `probe`: ", 0), 0u) << outcome.error();
  }
  // A parse failure must be reported before the handler is reached.
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tarnvelle

namespace tarnvelle {
namespace {

// Parsers are kept per thread between calls; a call made from inside a command must not
// disturb the arguments of the call around it.
TEST(Dispatch, NestedCallKeepsTheOuterArguments) {
  CommandTable table;
  table.add("inner", CommandThread::Main,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(text, args.text("text"));
              return "\"" + text + "\"";
            });
  table.add("outer", CommandThread::Main,
            [&table](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              // The inner call runs on this thread while the outer arguments are still parsed
              // views. The outer key is read only afterwards, so if the inner call reused the
              // outer call's parser, "kept" would be overwritten or left dangling.
              TRY_ASSIGN(inner, run_command(table, "inner", R"({"text":"overwritten?"})"));
              TRY_ASSIGN(text, args.text("text"));
              return inner + "+" + text;
            });
  // The second round runs after the first has finished with the thread's parser, so a parser left
  // claimed would show up here.
  for (int i = 0; i < 2; ++i) {
    auto outcome = run_command(table, "outer", R"({"text":"kept"})");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "\"overwritten?\"+kept");
  }
}

}  // namespace
}  // namespace tarnvelle

namespace tarnvelle {
namespace {

// An argument object whose text is about `bytes` long.
std::string args_of_size(std::size_t bytes) {
  // The text is bytes plus 11 characters of key, quotes and braces.
  return R"({"text":")" + std::string(bytes, 'x') + R"("})";
}

// The window thread keeps its parser between calls; release gives a large document's
// working memory back and leaves a small one's warm.
TEST(ParserMemory, ReleaseDropsOnlyALargeDocumentsParser) {
  struct Case {
    const char* name;
    std::size_t argument_bytes;
    bool released;
  } cases[] = {
      {"a catalogue-sized call stays warm", 2 * 1024, false},
      {"a whole portfolio is given back", 2 * 1024 * 1024, true},
  };
  auto table = echo_table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Release first, so a large parser an earlier test left on this thread does not make up the
    // capacity measured below.
    release_large_parser_memory();
    ASSERT_TRUE(run_command(table, "echo_text", args_of_size(c.argument_bytes)));
    const std::size_t sized = thread_parser_capacity();
    // The parser must have grown at least to the document it parsed.
    EXPECT_GE(sized, c.argument_bytes);
    release_large_parser_memory();
    // 2 KiB stays under the 256 KiB kept capacity and is left as it was. 2 MiB is over it, so the
    // parser is replaced by a fresh one with capacity 0.
    EXPECT_EQ(thread_parser_capacity(), c.released ? 0u : sized);
  }
}

// A command running on a large argument keeps its parsed arguments even when something
// asks for the memory back meanwhile.
TEST(ParserMemory, NoReleaseWhileACallReadsItsArguments) {
  CommandTable table;
  table.add("release_then_read", CommandThread::Main,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              // This call's ThreadParser still claims the shared parser, so the release returns at
              // once and the 1 MiB text stays readable.
              release_large_parser_memory();
              TRY_ASSIGN(text, args.text("text"));
              return std::to_string(text.size());
            });
  auto outcome = run_command(table, "release_then_read", args_of_size(1024 * 1024));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, std::to_string(1024 * 1024));
}

// Worker commands wait on the network: a worker gives a large document's parser back as
// soon as its call ends.
TEST(ParserMemory, AWorkerKeepsNoLargeParserAfterItsCall) {
  CommandTable table;
  table.add("worker_capacity", CommandThread::Worker,
            [](const CommandArgs&, const CommandContext&) -> Result<std::string> {
              return std::to_string(thread_parser_capacity());
            });
  WorkerPool pool(1);  // both calls on the same thread
  Dispatcher dispatcher(table, pool, {});
  // Blocks until the worker replies, then returns the capacity that the worker's parser had during
  // the call.
  const auto call = [&](const std::string& args) {
    std::promise<std::string> answer;
    dispatcher.dispatch("worker_capacity", args, [&](Result<std::string> r) { answer.set_value(r ? *r : r.error()); });
    return std::stoul(answer.get_future().get());
  };
  // The worker task releases the large parser after replying. Whichever thread runs the next small
  // call therefore holds no 2 MiB parser, and it reports less than 64 KiB.
  EXPECT_GE(call(args_of_size(2 * 1024 * 1024)), 2u * 1024 * 1024);
  EXPECT_LT(call(R"({"text":"small"})"), 64u * 1024);
}

}  // namespace
}  // namespace tarnvelle
