// The SQLite schema and its migrations; PRAGMA user_version counts the steps applied.
#include "reference_server/storage/sqlite_schema.h"

#include <iterator>
#include <string>

namespace tarnvelle::server {

namespace {
// Step i takes the schema from version i to i+1, so the array index is the version it starts from.
// A step that has already run is never run again on that database, so new changes go in as new
// steps at the end.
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
    // 3: every stored revision of a portfolio, so that an overwritten one can be brought back.
    // The revision standing now is kept as the first.
    R"sql(
CREATE TABLE portfolio_revisions (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  revision INTEGER NOT NULL,
  saved_at INTEGER NOT NULL,
  holdings INTEGER NOT NULL,
  balances INTEGER NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY (user_id, revision)
);
INSERT INTO portfolio_revisions(user_id, revision, saved_at, holdings, balances, payload)
  SELECT user_id, revision, updated_at, ifnull(json_array_length(payload, '$.holdings'), 0),
         ifnull(json_array_length(payload, '$.cash_balances'), 0), payload
  FROM portfolios WHERE json_valid(payload);
)sql",
};
// Three steps here, so an up-to-date database reads user_version 3.
constexpr int kLatest = static_cast<int>(std::size(kMigrations));

Result<int> schema_version(SqliteConnection& connection) {
  SqliteStatement& statement = connection.prepare("PRAGMA user_version");
  TRY_ASSIGN(row, statement.step());
  // A new database reads 0, so it runs every step.
  const int version = row ? static_cast<int>(statement.integer(0)) : 0;
  // Resetting ends the statement, so in autocommit it stops holding a read snapshot open.
  statement.reset();
  return version;
}

// One step, when the version read under the write lock says it is still due: true when
// one was applied.
Result<bool> apply_next_step(SqliteConnection& connection) {
  // The write lock is taken first, so instances starting together queue here; the later one then
  // reads the version the earlier one committed.
  TRY_VOID(connection.exec("BEGIN IMMEDIATE"));
  // Every failure inside the lambda ends in the single rollback below.
  auto applied = [&]() -> Result<bool> {
    TRY_ASSIGN(current, schema_version(connection));
    // For example, user_version 4 with only 3 steps known is refused rather than changed.
    if (current > kLatest) {
      return fail("The database was written by a newer version of tarnvelle-server (schema " +
                  std::to_string(current) + ").");
    }
    if (current == kLatest) return false;
    TRY_VOID(connection.exec(kMigrations[current]));
    const std::string bump = "PRAGMA user_version=" + std::to_string(current + 1);
    TRY_VOID(connection.exec(bump.c_str()));
    return true;
  }();
  if (!applied) {
    (void)connection.exec("ROLLBACK");
    return applied;
  }
  TRY_VOID(connection.exec("COMMIT"));
  return *applied;
}
}  // namespace

Result<void> migrate_sqlite(SqliteConnection& connection) {
  // Read without the write lock first: an up-to-date database (every start after the
  // first) takes no write lock at all.
  TRY_ASSIGN(current, schema_version(connection));
  // This avoids BEGIN IMMEDIATE, and the write lock, when nothing is due.
  if (current == kLatest) return {};
  // One step per transaction until a step reports nothing left. A fresh database takes four
  // passes: three that apply a step and one that finds version 3. If another instance migrated in
  // the meantime, the first pass returns false.
  for (;;) {
    TRY_ASSIGN(applied, apply_next_step(connection));
    if (!applied) return {};
  }
}

}  // namespace tarnvelle::server
