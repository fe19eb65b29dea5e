#pragma once
// The commands on a portfolio's kept revisions: `revisions` lists them, `restore` stores one
// again as the newest revision. Both work on any engine through the Storage.

#include <cstdint>
#include <string>

#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

// Exit codes beside 0 (done), 1 (the database failed) and 2 (a bad command line).
inline constexpr int kExitUnknownUser = 3;
inline constexpr int kExitUnknownRevision = 4;

struct CommandOutcome {
  int exit_code = 0;
  std::string output;  // for standard output
  std::string error;   // for standard error, without the program's name
};

// One line per kept revision, newest first: "REVISION TIME holdings=H balances=B", the time
// in UTC as YYYY-MM-DDTHH:MM:SSZ.
CommandOutcome list_revisions_command(Storage& storage, const std::string& email);

// Stores the kept revision again as a new revision at `now` (with that day's snapshot, as a
// save does) and prints the new revision's number.
CommandOutcome restore_revision_command(Storage& storage, const std::string& email,
                                        std::int64_t revision, std::int64_t now);

// A Unix time as YYYY-MM-DDTHH:MM:SSZ.
std::string utc_time_text(std::int64_t unix_seconds);

}  // namespace tarnvelle::server
