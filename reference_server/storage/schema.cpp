// The schema and its migrations. Each step runs once, in order, inside one transaction,
// and moves PRAGMA user_version forward; a newer database than this program knows is refused.
#include <iterator>

#include "reference_server/storage/database.h"

namespace tarnvelle::server {

namespace {
// Step N sits at index N-1, and user_version counts the steps applied. A database at version 1
// runs only kMigrations[1], so steps are only ever appended; editing a step already applied never
// reruns it.
constexpr const char* kMigrations[] = {
    // 1: accounts, sign-in, portfolio, history, transactions, brokerages.
    R"sql(
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  picture TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE email_codes (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  wrong_tries INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX email_codes_by_email ON email_codes(email, created_at);
CREATE TABLE sign_in_codes (
  code_hash TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  name TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  email_code_id INTEGER,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE browser_states (
  state_hash TEXT PRIMARY KEY,
  code_challenge TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE portfolios (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  payload TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE snapshots (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  revision INTEGER NOT NULL,
  source TEXT NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY (user_id, day)
);
CREATE TABLE transactions (
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  broker TEXT NOT NULL,
  market TEXT NOT NULL,
  code TEXT NOT NULL,
  transaction_type TEXT NOT NULL,
  quantity REAL NOT NULL,
  price REAL NOT NULL,
  commission REAL NOT NULL,
  currency TEXT NOT NULL,
  sector TEXT NOT NULL,
  sub_sector TEXT NOT NULL,
  traded_at TEXT NOT NULL,
  trade_day TEXT NOT NULL,
  reason TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX transactions_by_user ON transactions(user_id, trade_day);
CREATE TABLE brokerages (
  id TEXT PRIMARY KEY,
  user_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL
);
CREATE UNIQUE INDEX brokerages_unique_name ON brokerages(ifnull(user_id, 0), name_key);
)sql",
    // 2: every sign-in message sent, for the limits per address, per client and overall.
    R"sql(
CREATE TABLE mail_sends (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  client TEXT NOT NULL,
  sent_at INTEGER NOT NULL
);
CREATE INDEX mail_sends_by_email ON mail_sends(email, sent_at);
CREATE INDEX mail_sends_by_client ON mail_sends(client, sent_at);
CREATE INDEX mail_sends_by_time ON mail_sends(sent_at);
INSERT INTO mail_sends(email, client, sent_at) SELECT email, '', created_at FROM email_codes;
)sql",
};
// Taken from the array's length, 2 here, so appending a step raises it with no other change.
constexpr int kLatest = static_cast<int>(std::size(kMigrations));
}  // namespace

Result<void> Database::migrate() {
  // The mutex is held for the whole run, so nothing else on this Database runs between the version
  // read and the last step.
  std::lock_guard<std::mutex> lock(mutex_);
  const int current = schema_version();
  // A database at version 3 against a kLatest of 2 is refused before anything is written.
  if (current > kLatest) {
    return fail("The database was written by a newer version of tarnvelle-server (schema " +
                std::to_string(current) + ").");
  }
  // From version 0 both steps run, taking user_version to 1 and then to 2. Each step commits on
  // its own, so a failure in step 2 leaves step 1 in place.
  for (int step = current; step < kLatest; ++step) {
    // IMMEDIATE takes SQLite's write lock at the start of the transaction rather than at the first
    // write.
    TRY_VOID(exec("BEGIN IMMEDIATE"));
    auto applied = exec(kMigrations[step]);
    if (applied.ok()) {
      // The version moves inside the step's transaction, so the tables and the number commit or
      // roll back together.
      const std::string bump = "PRAGMA user_version=" + std::to_string(step + 1);
      applied = exec(bump.c_str());
    }
    if (!applied.ok()) {
      (void)exec("ROLLBACK");
      return applied;
    }
    TRY_VOID(exec("COMMIT"));
  }
  return {};
}

}  // namespace tarnvelle::server
