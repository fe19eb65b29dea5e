/*
 * Implements the revisions and restore commands. Each runs one storage transaction whose body only
 * records what it found in local variables. The exit code and text are chosen after the
 * transaction returns. Listing only reads. Restore writes: it locks the portfolio, then stores the
 * found revision's contents as a new revision, passing the configured number of kept revisions.
 */
#include "reference_server/program/revision_commands.h"

#include <cstdio>

#include "reference_server/common/days.h"
#include "reference_server/storage/store.h"

namespace tarnvelle::server {

namespace {

std::string unknown_user_text(const std::string& email) {
  return "No account has the address " + email + ".";
}

}  // namespace

std::string utc_time_text(std::int64_t unix_seconds) {
  const std::int64_t day = day_number_of(unix_seconds);
  // Seconds left after whole days. For example, if day_number_of(90061) gives 1, then 3661
  // remains, printed as T01:01:01Z.
  const std::int64_t second_of_day = unix_seconds - day * 86400;
  char clock[16];
  std::snprintf(clock, sizeof clock, "T%02d:%02d:%02dZ", static_cast<int>(second_of_day / 3600),
                static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
  return day_text(day) + clock;
}

CommandOutcome list_revisions_command(Storage& storage, const std::string& email) {
  bool known = false;
  std::vector<store::KeptRevision> revisions;
  auto listed = storage.read([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(user, store::find_user(tx, email));
    known = user.has_value();
    // An unknown address still ends the body successfully; the caller tells the cases apart by
    // `known`.
    if (!known) return {};
    TRY_ASSIGN(kept, store::list_revisions(tx, user->id));
    revisions = std::move(kept);
    return {};
  });
  if (!listed) return CommandOutcome{1, "", listed.error()};
  // A missing account gets exit code 3, kept apart from a database failure (1).
  if (!known) return CommandOutcome{kExitUnknownUser, "", unknown_user_text(email)};
  CommandOutcome outcome;
  for (const auto& kept : revisions) {
    outcome.output += std::to_string(kept.revision) + " " + utc_time_text(kept.saved_at) +
                      " holdings=" + std::to_string(kept.holdings) +
                      " balances=" + std::to_string(kept.balances) + "\n";
  }
  return outcome;
}

CommandOutcome restore_revision_command(Storage& storage, const std::string& email,
                                        std::int64_t wanted, std::int64_t now) {
  enum class Missing { nothing, user, revision };
  Missing missing = Missing::nothing;
  std::int64_t restored = 0;
  const std::size_t kept = storage.settings().kept_revisions;
  auto done = storage.write([&](Transaction& tx) -> Result<void> {
    // Cleared at the start of each run of the body, so a flag from an earlier run never survives a
    // repeat.
    missing = Missing::nothing;
    TRY_ASSIGN(user, store::find_user(tx, email));
    if (!user) {
      missing = Missing::user;
      return {};
    }
    // The portfolio's lock, as a save and a trade take it.
    TRY_VOID(store::lock_portfolio(tx, user->id));
    TRY_ASSIGN(found, store::find_revision(tx, user->id, wanted));
    if (!found) {
      missing = Missing::revision;
      return {};
    }
    // Copies the old revision's payload and counts but stamps them with `now` and its day, marked
    // as a restore.
    const store::NewRevision again{found->payload, found->holdings, found->balances, now, day_of(now),
                                   "restore"};
    TRY_ASSIGN(stored, store::store_revision(tx, user->id, again, kept));
    restored = stored;
    return {};
  });
  if (!done) return CommandOutcome{1, "", done.error()};
  if (missing == Missing::user) return CommandOutcome{kExitUnknownUser, "", unknown_user_text(email)};
  if (missing == Missing::revision) {
    return CommandOutcome{kExitUnknownRevision, "",
                          "The account " + email + " keeps no revision " + std::to_string(wanted) +
                              " (tarnvelle-server revisions lists those kept)."};
  }
  // The new revision's number goes to standard output, with exit code 0.
  return CommandOutcome{0, std::to_string(restored) + "\n", ""};
}

}  // namespace tarnvelle::server
