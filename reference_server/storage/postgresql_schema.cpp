// The PostgreSQL schema: the tables and columns of the SQLite schema, with bigint for
// integers, double precision for numbers and texts compared byte by byte (COLLATE "C") as
// SQLite compares them, so that both engines order days, times and names alike.
#include "reference_server/storage/postgresql_schema.h"

#include <cstdlib>
#include <iterator>
#include <string>

namespace tarnvelle::server {

namespace {
// Stands for the compression of large payload columns: lz4 where the server has it.
constexpr std::string_view kCompressed = "@COMPRESSED@";

// Entry i takes the schema from version i to i+1. migrate_locked applies the entries in order and
// records each one in schema_migrations. A database keeps its recorded version, so new steps are
// only appended. The @COMPRESSED@ markers are replaced before a step runs.
constexpr const char* kMigrations[] = {
    // 1: accounts, sign-in, portfolios and their revisions, history, transactions,
    // brokerages, sent mail.
    R"sql(
CREATE TABLE settings (
  name TEXT COLLATE "C" PRIMARY KEY,
  value TEXT COLLATE "C" NOT NULL
);
CREATE TABLE users (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL UNIQUE,
  name TEXT COLLATE "C" NOT NULL,
  picture TEXT COLLATE "C" NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL
);
CREATE TABLE access_tokens (
  token_hash TEXT COLLATE "C" PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX access_tokens_by_user ON access_tokens(user_id);
CREATE TABLE email_codes (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL,
  code_hash TEXT COLLATE "C" NOT NULL,
  code_challenge TEXT COLLATE "C" NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  wrong_tries BIGINT NOT NULL DEFAULT 0,
  used BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX email_codes_by_email ON email_codes(email, created_at);
CREATE TABLE sign_in_codes (
  code_hash TEXT COLLATE "C" PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL,
  name TEXT COLLATE "C" NOT NULL,
  code_challenge TEXT COLLATE "C" NOT NULL,
  email_code_id BIGINT,
  expires_at BIGINT NOT NULL,
  used BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE browser_states (
  state_hash TEXT COLLATE "C" PRIMARY KEY,
  code_challenge TEXT COLLATE "C" NOT NULL,
  expires_at BIGINT NOT NULL,
  used BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE portfolios (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  revision BIGINT NOT NULL,
  payload TEXT @COMPRESSED@ COLLATE "C" NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE portfolio_revisions (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  revision BIGINT NOT NULL,
  saved_at BIGINT NOT NULL,
  holdings BIGINT NOT NULL,
  balances BIGINT NOT NULL,
  payload TEXT @COMPRESSED@ COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, revision)
);
CREATE TABLE snapshots (
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  day TEXT COLLATE "C" NOT NULL,
  revision BIGINT NOT NULL,
  source TEXT COLLATE "C" NOT NULL,
  payload TEXT @COMPRESSED@ COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, day)
);
CREATE TABLE transactions (
  seq BIGINT GENERATED ALWAYS AS IDENTITY,
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  broker TEXT COLLATE "C" NOT NULL,
  market TEXT COLLATE "C" NOT NULL,
  code TEXT COLLATE "C" NOT NULL,
  transaction_type TEXT COLLATE "C" NOT NULL,
  quantity DOUBLE PRECISION NOT NULL,
  price DOUBLE PRECISION NOT NULL,
  commission DOUBLE PRECISION NOT NULL,
  currency TEXT COLLATE "C" NOT NULL,
  sector TEXT COLLATE "C" NOT NULL,
  sub_sector TEXT COLLATE "C" NOT NULL,
  traded_at TEXT COLLATE "C" NOT NULL,
  trade_day TEXT COLLATE "C" NOT NULL,
  reason TEXT COLLATE "C" NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX transactions_by_user ON transactions(user_id, trade_day);
CREATE TABLE brokerages (
  seq BIGINT GENERATED ALWAYS AS IDENTITY,
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id BIGINT REFERENCES users(id) ON DELETE CASCADE,
  name TEXT COLLATE "C" NOT NULL,
  name_key TEXT COLLATE "C" NOT NULL
);
CREATE UNIQUE INDEX brokerages_unique_name ON brokerages((COALESCE(user_id, 0)), name_key);
CREATE TABLE mail_sends (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL,
  client TEXT COLLATE "C" NOT NULL,
  sent_at BIGINT NOT NULL
);
CREATE INDEX mail_sends_by_email ON mail_sends(email, sent_at);
CREATE INDEX mail_sends_by_client ON mail_sends(client, sent_at);
CREATE INDEX mail_sends_by_time ON mail_sends(sent_at);
)sql",
};
// The newest schema version equals the number of steps, here 1; a database that records more is
// refused.
constexpr int kLatest = static_cast<int>(std::size(kMigrations));

// Any number: the session advisory lock that migrations hold, the same in every instance.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7301455091238870215)";
// Names the same key as kMigrationLock, which the unlock needs in order to release the lock this
// session took.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7301455091238870215)";

// Prefers the result's primary diagnostic line and falls back to the connection's message;
// trailing newlines and spaces are trimmed so the text fits inside a sentence.
std::string message_of(PGconn* connection, const PGresult* result) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = primary ? primary : PQerrorMessage(connection);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Runs SQL that needs no parameters; the rows, if any, are handed to `read`.
template <class Read>
Result<void> exec(PGconn* connection, const std::string& sql, Read read) {
  // PQexec can return null; PQresultStatus treats a null result as a fatal error, so that case
  // takes the failure path too. read sees rows only on success, and the result is cleared on both
  // paths.
  PGresult* result = PQexec(connection, sql.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    std::string text = "The database schema could not be brought up to date: " + message_of(connection, result);
    PQclear(result);
    return fail(text);
  }
  read(result);
  PQclear(result);
  return {};
}
Result<void> exec(PGconn* connection, const std::string& sql) {
  // The plain form, for statements whose rows, if any, are not needed.
  return exec(connection, sql, [](const PGresult*) {});
}

// Whether the server can store columns compressed with lz4 (PostgreSQL 14 on, when built with it).
Result<bool> has_lz4(PGconn* connection) {
  // PQserverVersion gives major times 10000 from version 10 on, so 140000 is 14.0; older servers
  // have no per-column lz4 compression.
  if (PQserverVersion(connection) < 140000) return false;
  bool found = false;
  // A server built without lz4 leaves it out of the setting's allowed values, so the query finds
  // no row.
  TRY_VOID(exec(connection,
                "SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression' "
                "AND 'lz4' = ANY(enumvals)",
                [&](const PGresult* rows) { found = PQntuples(rows) > 0; }));
  return found;
}

std::string with_compression(std::string sql, bool lz4) {
  // Without lz4 the marker is replaced by nothing, and the column keeps the server's default
  // compression: "TEXT @COMPRESSED@ COLLATE" becomes "TEXT  COLLATE".
  const std::string replacement = lz4 ? "COMPRESSION lz4" : "";
  for (auto at = sql.find(kCompressed); at != std::string::npos; at = sql.find(kCompressed, at)) {
    sql.replace(at, kCompressed.size(), replacement);
    // Searching on from the end of the replacement keeps inserted text from being scanned again.
    at += replacement.size();
  }
  return sql;
}

Result<void> migrate_locked(PGconn* connection) {
  // The version table is created outside the step transactions, so a database with no schema yet
  // reads as version 0.
  TRY_VOID(exec(connection,
                "CREATE TABLE IF NOT EXISTS schema_migrations ("
                "version BIGINT PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())"));
  int current = 0;
  TRY_VOID(exec(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations",
                [&](const PGresult* rows) { current = std::atoi(PQgetvalue(rows, 0, 0)); }));
  // A schema newer than any step this program knows is refused rather than used.
  if (current > kLatest) {
    return fail("The database was written by a newer version of tarnvelle-server (schema " +
                std::to_string(current) + ").");
  }
  if (current == kLatest) return {};
  // Compression support is looked up only when at least one step is to run.
  TRY_ASSIGN(lz4, has_lz4(connection));
  // Each step and its version row commit together, so a failure rolls back both and the next start
  // resumes at the same step: from 0 with kLatest 1, step 0 runs kMigrations[0] and records
  // version 1.
  for (int step = current; step < kLatest; ++step) {
    TRY_VOID(exec(connection, "BEGIN"));
    auto applied = exec(connection, with_compression(kMigrations[step], lz4));
    if (applied.ok()) {
      applied = exec(connection, "INSERT INTO schema_migrations(version) VALUES (" +
                                     std::to_string(step + 1) + ")");
    }
    if (applied.ok()) applied = exec(connection, "COMMIT");
    // The first of the three failures is returned; the outcome of the rollback itself is ignored.
    if (!applied.ok()) {
      (void)exec(connection, "ROLLBACK");
      return applied;
    }
  }
  return {};
}
}  // namespace

// The version a fully migrated database records.
int latest_postgresql_schema() { return kLatest; }

Result<void> migrate_postgresql(PGconn* connection) {
  // pg_advisory_lock blocks while another session holds the key, so instances starting together
  // migrate one after another, and a later one finds the version current and does nothing.
  TRY_VOID(exec(connection, kMigrationLock));
  auto migrated = migrate_locked(connection);
  // The lock belongs to the session, which the pool keeps: give it back on every path.
  auto unlocked = exec(connection, kMigrationUnlock);
  // The unlock has run on every path by here; a migration failure is reported ahead of an unlock
  // failure, which is returned only when the migration succeeded.
  if (!migrated.ok()) return migrated;
  return unlocked;
}

}  // namespace tarnvelle::server
