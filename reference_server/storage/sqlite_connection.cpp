/*
 * Wraps the SQLite C interface behind the engine-neutral Statement interface and a connection that
 * owns its prepared statements. SqliteConnection::open sets each connection up the same way:
 * extended result codes, a busy wait, WAL, NORMAL sync and foreign keys. prepare compiles each
 * constant SQL text once, keeps it in a map, and hands it back reset and cleared each time it is
 * asked for. Every SQLite failure is turned into text by sqlite_failure_text, whose leading phrase
 * tells callers which kind of failure it was.
 */
#include "reference_server/storage/sqlite_connection.h"

#include <cstdio>
#include <cstdlib>

namespace tarnvelle::server {

namespace {
// SQLite's own wait on a lock, for reads (which seldom meet one in WAL mode); writers wait
// in the storage instead, without holding others up.
constexpr int kBusyMilliseconds = 5000;
}  // namespace

std::string sqlite_failure_text(int code, std::string_view message) {
  const std::string detail(message);
  // Extended result codes are on (see open), so the primary code is in the low byte; for example
  // SQLITE_BUSY_SNAPSHOT (517) & 0xff gives 5, which is SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      // Callers match these prefixes; try_begin_immediate, for instance, checks for a leading
      // kDatabaseBusy to tell a held lock from a real failure.
      return std::string(kDatabaseBusy) + ": " + detail;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return std::string(kStorageFailed) + ": " + detail;
    case SQLITE_CANTOPEN:
      return std::string(kDatabaseUnreachable) + ": " + detail;
    default:
      return "The database failed: " + detail;
  }
}

Statement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view only has to live for this call.
  sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& SqliteStatement::bind(int index, std::int64_t number) {
  sqlite3_bind_int64(statement_.get(), index, number);
  return *this;
}
Statement& SqliteStatement::bind(int index, double number) {
  sqlite3_bind_double(statement_.get(), index, number);
  return *this;
}
Statement& SqliteStatement::bind_null(int index) {
  sqlite3_bind_null(statement_.get(), index);
  return *this;
}

Result<bool> SqliteStatement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return fail(sqlite_failure_text(code, sqlite3_errmsg(sqlite3_db_handle(statement_.get()))));
}

std::int64_t SqliteStatement::changes() const {
  // SQLite counts rows for the connection's most recent INSERT, UPDATE or DELETE, not for this
  // statement, so read the count straight after stepping.
  return sqlite3_changes64(sqlite3_db_handle(statement_.get()));
}

std::string SqliteStatement::text(int column) const {
  const auto* data = sqlite3_column_text(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  // A NULL column gives a null pointer and so an empty string; use is_null to tell the two apart.
  // The text is fetched before its byte count, as SQLite requires.
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}
std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}
double SqliteStatement::number(int column) const { return sqlite3_column_double(statement_.get(), column); }
bool SqliteStatement::is_null(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

void SqliteStatement::reset() {
  sqlite3_reset(statement_.get());
  // Resetting alone keeps the old values; clearing makes every unbound placeholder NULL.
  sqlite3_clear_bindings(statement_.get());
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const std::string& path, bool create) {
  sqlite3* handle = nullptr;
  // NOMUTEX: SQLite does not serialise calls on this connection, so only one thread may use it at
  // a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  // Wrapped before the code is checked: a failed open can still return a handle that must be
  // closed, and the unique_ptr closes it on every return.
  std::unique_ptr<SqliteConnection> connection(new SqliteConnection(handle));
  if (code != SQLITE_OK) {
    const std::string text = handle ? sqlite3_errmsg(handle) : "out of memory";
    return fail(std::string(kDatabaseUnreachable) + ": " + text);
  }
  sqlite3_extended_result_codes(handle, 1);
  connection->set_busy_wait(kBusyMilliseconds);
  // WAL lets reads run beside a writer. foreign_keys applies per connection and is needed for the
  // schema's ON DELETE CASCADE.
  TRY_VOID(connection->exec("PRAGMA journal_mode=WAL"));
  TRY_VOID(connection->exec("PRAGMA synchronous=NORMAL"));
  TRY_VOID(connection->exec("PRAGMA foreign_keys=ON"));
  return connection;
}

SqliteStatement& SqliteConnection::prepare(const char* sql) {
  // The cache is keyed by pointer, so the same literal hits the cache, while an equal text at
  // another address is prepared again.
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(connection_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      // Every statement is a constant of this program: a failure here is a programming error.
      std::fprintf(stderr, "tarnvelle-server: bad statement: %s\n%s\n", sqlite3_errmsg(connection_.get()), sql);
      // Nothing can be returned here, because the signature has no failure path.
      std::abort();
    }
    found = statements_.emplace(sql, std::make_unique<SqliteStatement>(statement)).first;
  }
  // The statement is reset on every prepare, so one left mid-run, or holding old values, starts
  // afresh.
  found->second->reset();
  return *found->second;
}

Result<void> SqliteConnection::exec(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text, which the multi-statement migrations rely on.
  if (const int code = sqlite3_exec(connection_.get(), sql, nullptr, nullptr, &message); code != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(connection_.get());
    sqlite3_free(message);
    return fail(sqlite_failure_text(code, text));
  }
  return {};
}

void SqliteConnection::set_busy_wait(int milliseconds) { sqlite3_busy_timeout(connection_.get(), milliseconds); }

void SqliteConnection::reset_statements() {
  for (auto& [sql, statement] : statements_) statement->reset();
}

}  // namespace tarnvelle::server
