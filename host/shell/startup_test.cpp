/*
 * Drives run_startup through a platform double that logs its steps. It checks the step order of a
 * first start, that a later copy stops after the handover, and that failures end the start with
 * their own text.
 */
#include "host/shell/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnvelle {
namespace {

// Records the order of the platform's steps and fails or hands over where told.
class ScriptedPlatform final : public PlatformShell {
 public:
  // The startup parts append here too, so one list interleaves platform steps and part steps.
  std::vector<std::string> steps;
  bool first_copy = true;
  bool stack_fails = false;

  Result<bool> claim_single_instance() override {
    steps.push_back("guard");
    return first_copy;
  }
  int hand_over() override {
    steps.push_back("hand over");
    return 0;
  }
  Result<void> run_on_large_stack(const std::function<void()>& work) override {
    steps.push_back("stack");
    // Failing before work runs means describe never runs and no event loop follows.
    if (stack_fails) return fail("unable to create thread with 8MiB stack");
    work();
    return {};
  }
  Result<int> run_event_loop(const AppDescription& description) override {
    steps.push_back("loop " + description.window.label);
    return 0;
  }
  void post_to_window_thread(std::function<void()> task) override { task(); }
  void post_to_window_thread_after(std::chrono::milliseconds, std::function<void()>) override {}
  void trim_heap() override {}
  Result<void> open_with_system_handler(std::string_view) override { return {}; }
};

// One index document is enough for build_app_description; the order test expects its window label
// to be main.
Result<AppDescription> sample_description() {
  static const EmbeddedFile files[] = {{"/index.html", "text/html", "<!doctype html>"}};
  return build_app_description(files, "https://api.example.test", "desktop-linux");
}

StartupParts parts_recording(std::vector<std::string>& steps) {
  return StartupParts{
      [&] {
        steps.push_back("table");
        return Result<CommandTable>(CommandTable());
      },
      [&] {
        steps.push_back("describe");
        return sample_description();
      },
      [&](CommandTable&) { steps.push_back("install"); },
  };
}

TEST(Startup, RunsTheStepsInOrder) {
  ScriptedPlatform platform;
  auto status = run_startup(platform, parts_recording(platform.steps));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(platform.steps,
            (std::vector<std::string>{"guard", "table", "install", "stack", "describe", "loop main"}));
}

TEST(Startup, ALaterCopyStopsAfterTheHandOverWithStatusZero) {
  ScriptedPlatform platform;
  platform.first_copy = false;
  auto status = run_startup(platform, parts_recording(platform.steps));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  // A later copy makes no table and runs no loop.
  EXPECT_EQ(platform.steps, (std::vector<std::string>{"guard", "hand over"}));
}

TEST(Startup, FailuresStopTheStartWithTheirText) {
  ScriptedPlatform platform;
  platform.stack_fails = true;
  auto status = run_startup(platform, parts_recording(platform.steps));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "unable to create thread with 8MiB stack");
  EXPECT_EQ(platform.steps.back(), "stack");

  ScriptedPlatform described;
  StartupParts parts = parts_recording(described.steps);
  // Only describe fails here, so the stack step succeeds and the description's failure reaches the
  // caller unchanged.
  parts.describe = [] { return Result<AppDescription>(fail("no interface document")); };
  status = run_startup(described, parts);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "no interface document");
}

}  // namespace
}  // namespace tarnvelle
