#include "host/read_ahead.h"

#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "base/json_reader.h"

namespace tarnvelle {

namespace {

// The answer computed ahead, until it is taken or dropped.
class AheadAnswer {
 public:
  explicit AheadAnswer(std::future<Result<std::string>> answer) : answer_(std::move(answer)) {}

  // The answer when it is still there (waits for it to finish); later calls get nothing.
  std::optional<Result<std::string>> take() {
    std::lock_guard lock(mutex_);
    if (!answer_.valid()) return std::nullopt;
    return answer_.get();
  }

  // Waits for the run ahead to end (it must not overlap a change) and forgets its answer.
  void drop() { take(); }

 private:
  std::mutex mutex_;
  std::future<Result<std::string>> answer_;
};

Result<std::string> run_without_arguments(const std::string& name, const Command& command,
                                          const CommandContext& context) {
  try {
    simdjson::dom::parser parser;
    TRY_ASSIGN(arguments, json::parse(parser, "{}"));
    return command.handler(CommandArgs(name, arguments), context);
  } catch (const std::exception& error) {
    return fail("command `" + name + "` failed: " + error.what());
  }
}

}  // namespace

void run_ahead(CommandTable& table, const std::string& command,
               const std::vector<std::string>& changed_by, const CommandContext& context) {
  const Command* found = table.find(command);
  if (!found) return;
  const Command original = *found;
  auto ahead = std::make_shared<AheadAnswer>(
      std::async(std::launch::async, [command, original, context] {
        return run_without_arguments(command, original, context);
      }));

  table.add(command, original.thread,
            [ahead, handler = original.handler](const CommandArgs& args,
                                                const CommandContext& call_context) {
              if (auto answer = ahead->take()) return std::move(*answer);
              return handler(args, call_context);
            });
  for (const std::string& name : changed_by) {
    const Command* changer = table.find(name);
    if (!changer) continue;
    table.add(name, changer->thread,
              [ahead, handler = changer->handler](const CommandArgs& args,
                                                  const CommandContext& call_context) {
                ahead->drop();
                return handler(args, call_context);
              });
  }
}

}  // namespace tarnvelle
