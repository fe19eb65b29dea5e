#pragma once
// The bridge's table of named commands. Each subsystem registers its own commands; the
// dispatcher looks names up here and runs Main commands inline, Worker commands on the pool.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/command_args.h"

namespace tarnvelle {

enum class CommandThread { Main, Worker };

// What a command gets from the bridge besides its arguments (not from the interface).
struct CommandContext {
  std::string executable_path;  // the running executable, for the scheme registration
};

// A command answers with JSON text or a failure text.
using CommandHandler =
    std::function<Result<std::string>(const CommandArgs& args, const CommandContext& context)>;

struct Command {
  CommandThread thread;
  CommandHandler handler;
};

class CommandTable {
 public:
  void add(std::string name, CommandThread thread, CommandHandler handler);
  const Command* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }
  // Every registered name, in byte order.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tarnvelle
