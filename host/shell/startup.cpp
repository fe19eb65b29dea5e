#include "host/shell/startup.h"

#include <memory>
#include <vector>

namespace tarnvelle {

namespace {

// Command tables live for the whole process: worker tasks may still run commands when the
// loop ends, so they are never destroyed. They hang off a static, so leak checkers see them
// as reachable rather than lost.
std::vector<std::unique_ptr<CommandTable>>& kept_tables() {
  static auto* tables = new std::vector<std::unique_ptr<CommandTable>>();
  return *tables;
}

}  // namespace

Result<int> run_startup(PlatformShell& platform, const StartupParts& parts) {
  TRY_ASSIGN(first, platform.claim_single_instance());
  if (!first) return platform.hand_over();

  TRY_ASSIGN(table, parts.make_table());
  CommandTable* kept =
      kept_tables().emplace_back(std::make_unique<CommandTable>(std::move(table))).get();
  if (parts.install_table) parts.install_table(*kept);

  std::optional<Result<AppDescription>> described;
  TRY_VOID(platform.run_on_large_stack([&] { described = parts.describe(); }));
  if (!described) return fail("The application description was not built.");
  if (!*described) return described->failure();
  return platform.run_event_loop(described->value());
}

}  // namespace tarnvelle
