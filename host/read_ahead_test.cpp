/*
 * Drives run_ahead over load, save and clear commands that share one FakeStore, calling handlers
 * directly through `call`. The table-driven test traces each call sequence against its expected
 * answers and the number of loads that reached the store. The other tests pin when the ahead read
 * happens and show that an unknown command leaves the table as it was.
 */
#include "host/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_reader.h"

namespace tarnvelle {
namespace {

// A stored text behind load/save/clear commands, counting the loads that reach it.
struct FakeStore {
  // The mutex orders the ahead thread's load against saves, clears and the test's own writes;
  // loads is atomic because the test polls it without the lock.
  std::mutex mutex;
  std::string stored = "\"first\"";
  bool locked = false;
  std::atomic<int> loads{0};
};

CommandTable store_table(FakeStore& store) {
  CommandTable table;
  table.add("load", CommandThread::Main, [&store](const CommandArgs&, const CommandContext&) -> Result<std::string> {
    std::lock_guard lock(store.mutex);
    ++store.loads;
    if (store.locked) return fail("The keyring is locked.");
    return store.stored;
  });
  table.add("save", CommandThread::Main, [&store](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
    TRY_ASSIGN(text, args.text("text"));
    std::lock_guard lock(store.mutex);
    store.stored = "\"" + text + "\"";
    return std::string("null");
  });
  table.add("clear", CommandThread::Main, [&store](const CommandArgs&, const CommandContext&) -> Result<std::string> {
    std::lock_guard lock(store.mutex);
    store.stored = "null";
    return std::string("null");
  });
  return table;
}

// Parses the argument text and invokes the registered handler as the bridge would; the name must
// be registered, since find's result is used directly.
Result<std::string> call(const CommandTable& table, const std::string& name, std::string_view arguments = "{}") {
  simdjson::dom::parser parser;
  auto parsed = json::parse(parser, arguments);
  if (!parsed) return parsed.failure();
  return table.find(name)->handler(CommandArgs(name, *parsed), CommandContext{});
}

std::string outcome(const Result<std::string>& result) { return result ? *result : "failure: " + result.error(); }

TEST(RunAhead, FirstCallTakesTheAnswerLaterCallsAndChangesReadAgain) {
  struct Step {
    const char* command;
    const char* arguments;
    const char* expected;
  };
  struct Case {
    const char* name;
    bool locked_at_start;
    std::vector<Step> steps;
    // Every case expects 2: the load run ahead always reaches the store, even when a save or clear
    // drops its answer, plus the one load called afterwards.
    int loads_reaching_the_store;
  } cases[] = {
      {"first load answered ahead, the next one reads",
       false, {{"load", "{}", "\"first\""}, {"load", "{}", "\"first\""}}, 2},
      {"a save before the first load drops the answer read ahead",
       false, {{"save", R"({"text":"second"})", "null"}, {"load", "{}", "\"second\""}}, 2},
      {"a clear before the first load drops it too",
       false, {{"clear", "{}", "null"}, {"load", "{}", "null"}}, 2},
      {"a save after the first load changes only later loads",
       false, {{"load", "{}", "\"first\""}, {"save", R"({"text":"second"})", "null"}, {"load", "{}", "\"second\""}}, 2},
      {"a failure read ahead is the first answer; the next load reads again",
       true, {{"load", "{}", "failure: The keyring is locked."}, {"load", "{}", "failure: The keyring is locked."}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStore store;
    store.locked = c.locked_at_start;
    CommandTable table = store_table(store);
    // The ahead load starts here and may race the first step; drop and take wait for it, which
    // keeps the load count deterministic.
    run_ahead(table, "load", {"save", "clear"}, CommandContext{});
    for (const Step& step : c.steps) EXPECT_EQ(outcome(call(table, step.command, step.arguments)), step.expected);
    EXPECT_EQ(store.loads.load(), c.loads_reaching_the_store);
  }
}

TEST(RunAhead, TheAnswerIsReadWhenTheTableIsSetUpNotAtTheFirstCall) {
  FakeStore store;
  CommandTable table = store_table(store);
  run_ahead(table, "load", {"save", "clear"}, CommandContext{});
  // A change made outside the table once the run ahead has read is not seen by the first
  // call (the store is read once, at start-up), only by later ones.
  while (store.loads.load() == 0) std::this_thread::yield();
  {
    std::lock_guard lock(store.mutex);
    store.stored = "\"outside\"";
  }
  // The ahead run read "first" before the outside write, so the first call returns that older
  // text, and the second call runs the handler and sees "outside".
  EXPECT_EQ(outcome(call(table, "load")), "\"first\"");
  EXPECT_EQ(outcome(call(table, "load")), "\"outside\"");
}

TEST(RunAhead, UnknownCommandsLeaveTheTableAlone) {
  FakeStore store;
  CommandTable table = store_table(store);
  run_ahead(table, "no_such_command", {"save"}, CommandContext{});
  // There are still 3 entries and load stays unwrapped: the single load that reaches the store is
  // this call's own, with nothing started ahead.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(outcome(call(table, "load")), "\"first\"");
  EXPECT_EQ(store.loads.load(), 1);
}

}  // namespace
}  // namespace tarnvelle
