/*
 * Keeps the registered commands in a map ordered by name. Its transparent comparator lets find
 * take a string_view without building a string.
 */
#include "bridge/command_table.h"

namespace tarnvelle {

void CommandTable::add(std::string name, CommandThread thread, CommandHandler handler) {
  // Registering a name twice replaces the earlier command instead of failing.
  commands_.insert_or_assign(std::move(name), Command{thread, std::move(handler)});
}

const Command* CommandTable::find(std::string_view name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> result;
  result.reserve(commands_.size());
  for (const auto& entry : commands_) result.push_back(entry.first);
  return result;
}

}  // namespace tarnvelle
