#include "reference_server/storage/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tarnvelle::server {

namespace {
// SQLite's own wait on a lock, for reads (which seldom meet one in WAL mode); writers wait
// in WriteTransaction instead.
constexpr int kBusyMilliseconds = 5000;

// A failure text for an SQLite result code, led by the kind where one is known.
std::string failure_text(int code, const std::string& message) {
  // Masking with 0xff reduces an extended result code to its primary one, so SQLITE_IOERR_WRITE is
  // reported like SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return std::string(kDatabaseBusy) + ": " + message;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return std::string(kStorageFailed) + ": " + message;
    default:
      return "The database failed: " + message;
  }
}
}  // namespace

// Statements are cached and reused, so resetting and clearing bindings here gives the next
// prepare() of the same SQL a statement with no values or position left from this use.
Statement::~Statement() {
  if (statement_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may refer to a temporary that ends
  // before step().
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int index, std::int64_t number) {
  sqlite3_bind_int64(statement_, index, number);
  return *this;
}
Statement& Statement::bind(int index, double number) {
  sqlite3_bind_double(statement_, index, number);
  return *this;
}
Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Any other code, including busy after the kBusyMilliseconds wait, becomes a failure; the
  // message is read from the statement's own connection.
  return fail(failure_text(code, sqlite3_errmsg(sqlite3_db_handle(statement_))));
}

Result<void> Statement::run() {
  // Only one step runs: a row the statement returns is ignored and later rows are never read.
  TRY_ASSIGN(row, step());
  (void)row;
  return {};
}

std::string Statement::text(int column) const {
  // A NULL column gives a null pointer here and so an empty string.
  const auto* data = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double Statement::number(int column) const { return sqlite3_column_double(statement_, column); }
bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
  const std::filesystem::path file(path);
  // A bare file name has no parent path and needs no folder.
  if (file.has_parent_path()) {
    std::error_code error;
    // create_directories reports whether it made the folder, and only then are permissions
    // narrowed; an existing folder keeps its own.
    const bool created = std::filesystem::create_directories(file.parent_path(), error);
    if (error) return fail("Cannot create the data folder: " + error.message());
    // A folder made here holds the database and the outbox: owner only.
    if (created) std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
  }
  // Create the file owner-only before SQLite opens it: it holds sign-in secrets.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("Cannot open the database file.");
  ::close(fd);

  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(path.c_str(), &connection,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails, and that connection is closed
    // too; a null handle means there was no memory for one.
    std::string text = connection ? sqlite3_errmsg(connection) : "out of memory";
    sqlite3_close(connection);
    return fail("Cannot open the database: " + text);
  }
  // Owned from here on, so the destructor closes the connection if any step below fails.
  std::unique_ptr<Database> database(new Database(connection));
  sqlite3_busy_timeout(connection, kBusyMilliseconds);
  TRY_VOID(database->exec("PRAGMA journal_mode=WAL"));
  TRY_VOID(database->exec("PRAGMA synchronous=NORMAL"));
  TRY_VOID(database->exec("PRAGMA foreign_keys=ON"));
  TRY_VOID(database->migrate());
  return database;
}

Database::~Database() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(connection_);
}

// The cache is keyed by the pointer, not the text: the same SQL in two separate literals is
// prepared twice, so only string constants belong here. The map is unguarded, so callers hold the
// mutex.
Statement Database::prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(connection_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      // Every statement is a constant of this program: a failure here is a programming error.
      std::fprintf(stderr, "tarnvelle-server: bad statement: %s\n", sqlite3_errmsg(connection_));
      std::abort();
    }
    found = statements_.emplace(sql, statement).first;
  }
  return Statement(found->second);
}

Result<void> Database::exec(const char* sql) {
  char* message = nullptr;
  if (const int code = sqlite3_exec(connection_, sql, nullptr, nullptr, &message); code != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    return fail(failure_text(code, text));
  }
  return {};
}

int Database::schema_version() {
  Statement statement = prepare("PRAGMA user_version");
  auto row = statement.step();
  // A failed or empty read counts as version 0, the same as a new database.
  return row.ok() && *row ? static_cast<int>(statement.integer(0)) : 0;
}

std::int64_t Database::changes() const { return sqlite3_changes64(connection_); }
std::string Database::last_error() const { return sqlite3_errmsg(connection_); }

Result<bool> Database::try_begin_immediate() {
  // A zero timeout makes a held write lock return SQLITE_BUSY at once instead of blocking while
  // the mutex is held; the normal timeout is restored right after, whatever the outcome.
  sqlite3_busy_timeout(connection_, 0);
  char* message = nullptr;
  const int code = sqlite3_exec(connection_, "BEGIN IMMEDIATE", nullptr, nullptr, &message);
  sqlite3_busy_timeout(connection_, kBusyMilliseconds);
  const std::string text = message ? message : "unknown error";
  sqlite3_free(message);
  if (code == SQLITE_OK) return true;
  if ((code & 0xff) == SQLITE_BUSY) return false;
  return fail(failure_text(code, text));
}

WriteTransaction::WriteTransaction(Database& database)
    : database_(database), lock_(database.mutex(), std::defer_lock) {}

WriteTransaction::~WriteTransaction() {
  if (open_) (void)database_.exec("ROLLBACK");
}

Result<void> WriteTransaction::begin() {
  using Clock = std::chrono::steady_clock;
  // The deadline is taken before locking the mutex, so time spent waiting for the mutex counts
  // toward write_wait_.
  const auto deadline = Clock::now() + database_.write_wait_;
  lock_.lock();
  TRY_ASSIGN(begun, database_.try_begin_immediate());
  if (!begun) {
    // Another process writes: wait for it with the mutex let go, so that everything that
    // only reads carries on, and let only a few requests wait at once.
    lock_.unlock();
    // fetch_add returns the count before this writer joined: with most_waiting_writers_ 2 the
    // first two see 0 and 1 and wait, and a third sees 2 and is refused at once.
    if (database_.waiting_writers_.fetch_add(1) >= database_.most_waiting_writers_) {
      --database_.waiting_writers_;
      return fail(std::string(kDatabaseBusy) + ": another program is writing to it");
    }
    // The pause doubles from 5 ms up to a 100 ms cap: 5, 10, 20, 40, 80, 100, 100 and so on until
    // the deadline.
    std::chrono::milliseconds pause(5);
    while (!begun) {
      if (Clock::now() >= deadline) {
        --database_.waiting_writers_;
        return fail(std::string(kDatabaseBusy) + ": database is locked");
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(100));
      // Each retry takes the mutex again and keeps it on success, so begin() returns with the lock
      // held and the transaction open.
      lock_.lock();
      auto tried = database_.try_begin_immediate();
      if (!tried) {
        lock_.unlock();
        --database_.waiting_writers_;
        return fail(tried.error());
      }
      begun = *tried;
      if (!begun) lock_.unlock();
    }
    --database_.waiting_writers_;
  }
  open_ = true;
  return {};
}

Result<void> WriteTransaction::commit() {
  // When COMMIT fails, open_ stays true, so the destructor still rolls back.
  TRY_VOID(database_.exec("COMMIT"));
  open_ = false;
  return {};
}

}  // namespace tarnvelle::server
