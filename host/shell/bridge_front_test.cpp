/*
 * Drives BridgeFront through fakes. FakePlatform queues window-thread posts behind a mutex, so a
 * pool thread can post while the test thread, standing in for the window thread, drains them
 * later. It also records delayed tasks, trims and opened addresses, and FakeCall records each
 * answer with the thread that gave it. One table of cases checks that every message is answered
 * once on the test thread. Two tests follow the quiet-period trim by running the delayed tasks by
 * hand.
 */
#include "host/shell/bridge_front.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnvelle {
namespace {

// A window shell that keeps posted tasks until the test runs them on its own thread (the
// test's thread stands for the window thread) and records what it was asked to open.
class FakePlatform final : public PlatformShell {
 public:
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
  // Delayed tasks are only stored, so tests call them directly to act as the quiet period passing.
  // They are posted from finish on the test thread, so they take no lock.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  int trims = 0;

  Result<bool> claim_single_instance() override { return true; }
  int hand_over() override { return 0; }
  Result<void> run_on_large_stack(const std::function<void()>& work) override {
    work();
    return {};
  }
  Result<int> run_event_loop(const AppDescription&) override { return 0; }

  // Worker answers post from a pool thread, hence the mutex; the notify wakes run_posted.
  void post_to_window_thread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
    wake_.notify_all();
  }
  void post_to_window_thread_after(std::chrono::milliseconds delay,
                                   std::function<void()> task) override {
    delayed.emplace_back(delay, std::move(task));
  }
  void trim_heap() override { ++trims; }
  Result<void> open_with_system_handler(std::string_view address) override {
    opened.emplace_back(address);
    if (open_failure) return fail(*open_failure);
    return {};
  }

  // Waits for the first posted task, then runs every task posted so far.
  bool run_posted() {
    std::deque<std::function<void()>> tasks;
    {
      std::unique_lock lock(mutex_);
      // The ten-second bound turns a lost worker answer into a test failure instead of a hang.
      if (!wake_.wait_for(lock, std::chrono::seconds(10), [&] { return !posted_.empty(); })) return false;
      // Swapping under the lock and running afterwards lets a task post again without blocking on
      // mutex_.
      tasks.swap(posted_);
    }
    // Tasks run on the calling test thread, which is why a carried-back worker answer records that
    // thread.
    for (auto& task : tasks) task();
    return true;
  }
  std::size_t posted_count() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
};

struct Answer {
  bool ok = false;
  std::string text;  // the JSON result, or the failure text
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << (answer.ok ? "value " : "failure ") << answer.text;
}

struct Answers {
  std::vector<Answer> given;
  std::vector<std::thread::id> threads;
};

class FakeCall final : public PageCall {
 public:
  explicit FakeCall(Answers& answers) : answers_(answers) {}
  void answer(const Result<std::string>& result) override {
    // A failure keeps only its text, so ok tells a failure apart from a value with the same text.
    answers_.given.push_back(result ? Answer{true, *result} : Answer{false, result.error()});
    answers_.threads.push_back(std::this_thread::get_id());
  }

 private:
  Answers& answers_;
};

// Main answers inside dispatch. The two Worker commands, one succeeding and one failing, answer
// through a post to the window thread.
CommandTable sample_table() {
  CommandTable table;
  table.add("main_echo", CommandThread::Main, [](const CommandArgs&, const CommandContext&) {
    return Result<std::string>(R"({"ran":"main"})");
  });
  table.add("worker_echo", CommandThread::Worker, [](const CommandArgs&, const CommandContext&) {
    return Result<std::string>(R"({"ran":"worker"})");
  });
  table.add("worker_fails", CommandThread::Worker, [](const CommandArgs&, const CommandContext&) {
    return Result<std::string>(fail("service paused"));
  });
  return table;
}

constexpr std::string_view kAppPage = "tarnvelle-app://app/";
// The one refusal text for non-JSON messages, messages without "cmd" and messages that are not
// text.
constexpr std::string_view kMalformed = R"(The bridge message must be {"cmd": name, "args": object}.)";
constexpr std::string_view kOnlyWebAddresses =
    "Only http, https, mailto and tel addresses can be opened outside Tarnvelle.";

enum class Message { Command, Open };

struct FrontCase {
  const char* name;
  Message message;
  std::string_view page;
  std::optional<std::string> text;  // the command message, or the address to open
  Answer expected;
  // When set, the case must drain one post before its answer appears.
  bool via_window_thread_post = false;  // a worker's answer, carried back to the window thread
  std::vector<std::string> opened = {};
};

TEST(BridgeFront, AnswersEachMessageOnceOnTheWindowThread) {
  // The cases show that "args" may be missing or null and the command still runs, as worker_echo
  // and worker_fails do.
  const FrontCase cases[] = {
      {"command from another origin", Message::Command, "https://example.com/",
       R"({"cmd":"main_echo"})",
       {false, "Only the Tarnvelle interface can call Tarnvelle commands."}},
      {"command from a look-alike origin", Message::Command, "tarnvelle-app://app.example/",
       R"({"cmd":"main_echo"})",
       {false, "Only the Tarnvelle interface can call Tarnvelle commands."}},
      {"command from a page without an address", Message::Command, "", R"({"cmd":"main_echo"})",
       {false, "Only the Tarnvelle interface can call Tarnvelle commands."}},
      {"message that is not JSON", Message::Command, kAppPage, "not json", {false, std::string(kMalformed)}},
      {"message without a name", Message::Command, kAppPage, R"({"args":{}})", {false, std::string(kMalformed)}},
      {"message that is not a text", Message::Command, kAppPage, std::nullopt, {false, std::string(kMalformed)}},
      {"Main command", Message::Command, kAppPage, R"({"cmd":"main_echo","args":{"x":1}})",
       {true, R"({"ran":"main"})"}},
      {"unknown command", Message::Command, kAppPage, R"({"cmd":"nope","args":{}})",
       {false, "Command nope not found"}},
      {"Worker command", Message::Command, kAppPage, R"({"cmd":"worker_echo"})",
       {true, R"({"ran":"worker"})"}, true},
      {"failing Worker command", Message::Command, kAppPage, R"({"cmd":"worker_fails","args":null})",
       {false, "service paused"}, true},
      {"https address", Message::Open, kAppPage, "https://example.com/a?b=c", {true, "null"}, false,
       {"https://example.com/a?b=c"}},
      {"mailto address", Message::Open, kAppPage, "mailto:someone@example.com", {true, "null"}, false,
       {"mailto:someone@example.com"}},
      {"tel address", Message::Open, kAppPage, "tel:+15550100", {true, "null"}, false, {"tel:+15550100"}},
      {"file address", Message::Open, kAppPage, "file:///etc/passwd", {false, std::string(kOnlyWebAddresses)}},
      {"javascript address", Message::Open, kAppPage, "javascript:alert(1)",
       {false, std::string(kOnlyWebAddresses)}},
      {"the app's own address", Message::Open, kAppPage, "tarnvelle-app://app/",
       {false, std::string(kOnlyWebAddresses)}},
      {"address that is not a text", Message::Open, kAppPage, std::nullopt,
       {false, "The address to open must be a text."}},
      {"address from another origin", Message::Open, "https://example.com/", "https://example.com/",
       {false, "Only the Tarnvelle interface can open addresses."}},
  };
  const CommandTable table = sample_table();
  for (const FrontCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh platform and answer list per case keep opened addresses and posts from leaking
    // between cases.
    FakePlatform platform;
    Answers answers;
    {
      // The front lives only inside this block, so the checks after it run once it is gone.
      BridgeFront front(table, CommandContext{}, platform);
      auto call = std::make_unique<FakeCall>(answers);
      if (c.message == Message::Command) {
        front.on_command_message(c.page, c.text, std::move(call));
      } else {
        front.on_open_message(c.page, c.text, std::move(call));
      }
      if (c.via_window_thread_post) {
        // Empty here means the Worker answer came neither inside dispatch nor directly from the
        // pool thread.
        EXPECT_TRUE(answers.given.empty()) << "answered on the worker";
        ASSERT_TRUE(platform.run_posted()) << "no answer came back to the window thread";
      }
    }
    // An empty queue after the block shows that no answer or task was left posted.
    EXPECT_EQ(platform.posted_count(), 0u);
    ASSERT_EQ(answers.given.size(), 1u);
    EXPECT_EQ(answers.given[0], c.expected);
    // Every answer, including those carried back from a worker, was given on the test thread.
    EXPECT_EQ(answers.threads[0], std::this_thread::get_id());
    EXPECT_EQ(platform.opened, c.opened);
  }
}

TEST(BridgeFront, TheSystemHandlersFailureIsTheAnswer) {
  FakePlatform platform;
  // The platform's failure text should reach the page unchanged.
  platform.open_failure = "The address could not be opened: no handler";
  const CommandTable table = sample_table();
  BridgeFront front(table, CommandContext{}, platform);
  Answers answers;
  front.on_open_message(kAppPage, "https://example.com/", std::make_unique<FakeCall>(answers));
  // The address passed the opener check, so the answer is exactly the handler's failure.
  EXPECT_EQ(answers.given, (std::vector<Answer>{{false, "The address could not be opened: no handler"}}));
}

TEST(BridgeFront, TrimsTheHeapOnceTheBridgeIsQuiet) {
  FakePlatform platform;
  const CommandTable table = sample_table();
  BridgeFront front(table, CommandContext{}, platform);
  Answers answers;
  const auto send = [&](std::string_view page, const char* text) {
    front.on_command_message(page, std::string(text), std::make_unique<FakeCall>(answers));
  };

  // Refusals are not command answers: nothing to trim after them.
  send("https://example.com/", R"({"cmd":"main_echo"})");
  send(kAppPage, "not json");
  EXPECT_TRUE(platform.delayed.empty());

  send(kAppPage, R"({"cmd":"main_echo"})");
  send(kAppPage, R"({"cmd":"worker_echo"})");
  // The worker's answer reaches finish only after its post is drained, which schedules the second
  // trim.
  ASSERT_TRUE(platform.run_posted());
  // Each command answer schedules one trim, carrying answer counts 1 and 2.
  ASSERT_EQ(platform.delayed.size(), 2u);
  for (const auto& [delay, task] : platform.delayed) EXPECT_EQ(delay, BridgeFront::kQuietPeriod);

  // The first answer's quiet period was cut short by the second: only the last one trims.
  platform.delayed[0].second();
  EXPECT_EQ(platform.trims, 0);
  // The last task's count matches answers_, so it trims once.
  platform.delayed[1].second();
  EXPECT_EQ(platform.trims, 1);
  // Four answers: two refusals and two command results.
  EXPECT_EQ(answers.given.size(), 4u);
}

// The window thread's parser, sized for a whole portfolio by a large argument, is given back
// with the heap once the bridge is quiet.
TEST(BridgeFront, AQuietBridgeGivesTheLargeParserBack) {
  FakePlatform platform;
  const CommandTable table = sample_table();
  BridgeFront front(table, CommandContext{}, platform);
  Answers answers;
  // A 2 MiB string argument makes the window thread's parser grow at least that large.
  const std::string holdings(2 * 1024 * 1024, 'x');
  front.on_command_message(kAppPage, R"({"cmd":"main_echo","args":{"holdings":")" + holdings + R"("}})",
                           std::make_unique<FakeCall>(answers));
  ASSERT_EQ(answers.given.size(), 1u);
  // Before the quiet period passes, the parser still holds at least the argument's size.
  EXPECT_GE(thread_parser_capacity(), holdings.size());
  ASSERT_EQ(platform.delayed.size(), 1u);
  platform.delayed[0].second();
  EXPECT_EQ(platform.trims, 1);
  // The trim task's release_large_parser_memory leaves the thread's parser capacity at zero.
  EXPECT_EQ(thread_parser_capacity(), 0u);
}

}  // namespace
}  // namespace tarnvelle
