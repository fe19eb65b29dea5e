#include "host/shell/startup.h"

namespace tarnvelle {

Result<int> run_startup(PlatformShell& platform, const StartupParts& parts) {
  TRY_ASSIGN(first, platform.claim_single_instance());
  if (!first) return platform.hand_over();

  TRY_ASSIGN(table, parts.make_table());
  // Kept for the whole process: worker tasks may still run commands when the loop ends.
  auto* kept = new CommandTable(std::move(table));
  if (parts.install_table) parts.install_table(*kept);

  std::optional<Result<AppDescription>> described;
  TRY_VOID(platform.run_on_large_stack([&] { described = parts.describe(); }));
  if (!described) return fail("The application description was not built.");
  if (!*described) return described->failure();
  return platform.run_event_loop(described->value());
}

}  // namespace tarnvelle
