#pragma once
// The service's storage, the same for every engine: a Storage runs read or write work, each
// in one transaction on a connection of its own, and the work speaks through a Transaction
// (prepared statements with ?N placeholders, values only ever bound) so that the records
// layer (store.h) holds one copy of the SQL. No process-wide lock: SQLite serialises writers
// itself and PostgreSQL takes row and advisory locks, so several instances may share one
// PostgreSQL database.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle::server {

// How a database failure text begins when the cause is one the user can wait out: another
// writer holding the database past the wait, storage that is full or failing, or a database
// server that cannot be reached. Replies for these are 503.
inline constexpr std::string_view kDatabaseBusy = "The database is busy";
inline constexpr std::string_view kStorageFailed = "The database could not be written";
inline constexpr std::string_view kDatabaseUnreachable = "The database cannot be reached";

enum class Engine { sqlite, postgresql };

// One prepared statement of the running transaction. Obtained from Transaction::prepare,
// which resets it and clears its values; valid until the next prepare of the same SQL.
class Statement {
 public:
  virtual ~Statement() = default;

  virtual Statement& bind(int index, std::string_view text) = 0;
  virtual Statement& bind(int index, std::int64_t number) = 0;
  virtual Statement& bind(int index, double number) = 0;
  virtual Statement& bind_null(int index) = 0;
  // Text that is owned by the caller; const char* would otherwise pick the bool overload.
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, int number) { return bind(index, static_cast<std::int64_t>(number)); }

  // Runs the statement on the first call and advances to the next row: true when a row is
  // there, false when done.
  virtual Result<bool> step() = 0;
  // Runs a statement whose rows (if any) are not wanted.
  Result<void> run() {
    auto row = step();
    if (!row) return fail(row.error());
    return {};
  }
  // Rows the statement inserted, changed or deleted.
  virtual std::int64_t changes() const = 0;

  virtual std::string text(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
  virtual double number(int column) const = 0;
  virtual bool is_null(int column) const = 0;
};

// The transaction that a piece of work runs in.
class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual Engine engine() const = 0;
  // A cached prepared statement for constant SQL (?1, ?2 … placeholders; the PostgreSQL
  // engine rewrites them to $1, $2 …).
  virtual Statement& prepare(const char* sql) = 0;
  // Holds a lock named by `key` until the transaction ends, across every instance on the
  // database: work that reads, decides and writes under one key never interleaves.
  virtual Result<void> lock(std::string_view key) = 0;
};

using StorageWork = std::function<Result<void>(Transaction&)>;

struct StorageSettings {
  // Connections the storage keeps: one per request thread plus one.
  std::size_t connections = 9;
  // Revisions of a portfolio kept so that an overwritten save can be brought back.
  std::size_t kept_revisions = 50;
};

class Storage {
 public:
  virtual ~Storage() = default;
  virtual Engine engine() const = 0;
  // Runs work that only reads, in a transaction that sees one state of the database.
  virtual Result<void> read(const StorageWork& work) = 0;
  // Runs read work that is one statement: a statement sees one state by itself, so no
  // transaction is opened around it (on PostgreSQL that saves two round trips a request).
  virtual Result<void> read_statement(const StorageWork& work) { return read(work); }
  // Runs work that writes, in a transaction that is committed when the work succeeds and
  // rolled back when it fails. When the connection is lost before the commit, the work is
  // run again on a new connection: work must make its ids and times before, not inside.
  virtual Result<void> write(const StorageWork& work) = 0;
  // Whether the database answers (for the health check).
  virtual Result<void> check() = 0;
  const StorageSettings& settings() const { return settings_; }

 protected:
  explicit Storage(StorageSettings settings) : settings_(settings) {}

 private:
  StorageSettings settings_;
};

// True when `where` names a PostgreSQL database: a postgresql:// or postgres:// URL, or a
// libpq conninfo ("host=… dbname=…"). Anything else is an SQLite file path.
bool names_postgresql(std::string_view where);

// Opens the storage `where` names (see names_postgresql) and brings its schema up to date;
// instances that start together on an empty database all come up.
Result<std::unique_ptr<Storage>> open_storage(const std::string& where, StorageSettings settings);

}  // namespace tarnvelle::server
