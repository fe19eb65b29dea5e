#pragma once
// A thin SQLite layer: one connection in WAL mode, prepared statements cached by their
// (constant) SQL text, values only ever bound as parameters. Callers serialise access
// with `mutex()`; write work runs inside `WriteTransaction` (BEGIN IMMEDIATE). While
// another process holds the write lock, a writer waits for it without the mutex, so reads
// and token checks go on; only a few writers wait at once, the rest are told busy at once.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle::server {

// How a database failure text begins when the cause is one the user can wait out: another
// writer holding the database past the busy wait, or storage that is full or failing.
inline constexpr std::string_view kDatabaseBusy = "The database is busy";
inline constexpr std::string_view kStorageFailed = "The database could not be written";

class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, double number);
  Statement& bind_null(int index);
  // Text that is owned by the caller; const char* would otherwise pick the bool overload.
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, int number) { return bind(index, static_cast<std::int64_t>(number)); }

  // Advances to the next row: true when a row is there, false when done.
  Result<bool> step();
  // Runs a statement that returns no rows.
  Result<void> run();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  double number(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3_stmt* statement_;
};

class Database {
 public:
  // Opens (creating when needed, with owner-only permissions) and migrates the schema.
  static Result<std::unique_ptr<Database>> open(const std::string& path);
  ~Database();

  std::mutex& mutex() { return mutex_; }
  // A reset, cleared statement ready for binding (the caller holds the mutex).
  Statement prepare(const char* sql);
  // Runs constant SQL (schema, pragmas, transaction control).
  Result<void> exec(const char* sql);
  int schema_version();
  std::int64_t changes() const;
  std::string last_error() const;

 private:
  friend class WriteTransaction;
  explicit Database(sqlite3* connection) : connection_(connection) {}
  Result<void> migrate();
  // BEGIN IMMEDIATE without SQLite's busy wait (the caller holds the mutex): false when
  // another connection holds the write lock.
  Result<bool> try_begin_immediate();

  sqlite3* connection_;
  std::mutex mutex_;
  std::chrono::milliseconds write_wait_{5000};
  int most_waiting_writers_ = 2;
  std::atomic<int> waiting_writers_{0};
  std::map<const char*, sqlite3_stmt*> statements_;  // keyed by the literal's address
};

// Holds the database lock and an immediate transaction from a successful begin() on;
// rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& database);
  ~WriteTransaction();
  Result<void> begin();
  Result<void> commit();

 private:
  Database& database_;
  std::unique_lock<std::mutex> lock_;
  bool open_ = false;
};

}  // namespace tarnvelle::server
