#include "host/dispatcher.h"

#include <gtest/gtest.h>

#include <future>

namespace tarnvelle {
namespace {

CommandTable echo_table() {
  CommandTable table;
  table.add("echo_text", CommandThread::Main,
            [](const CommandArgs& args, const CommandContext&) -> Result<std::string> {
              TRY_ASSIGN(text, args.text("text"));
              TRY_ASSIGN(suffix, args.optional_text("suffix"));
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
  bool main_replied = false;
  dispatcher.dispatch("echo_text", R"({"text":"x"})", [&](Result<std::string> r) {
    main_replied = r.ok();
  });
  EXPECT_TRUE(main_replied);

  std::promise<std::string> answer;
  dispatcher.dispatch("fails", "{}", [&](Result<std::string> r) { answer.set_value(r.error()); });
  EXPECT_EQ(answer.get_future().get(), "The service is down.");
}

}  // namespace
}  // namespace tarnvelle
