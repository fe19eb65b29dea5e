#pragma once
// One SQLite connection with its prepared statements, both owned by RAII handles: the
// statements (cached by the address of their constant SQL) are finalised before the
// connection closes.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "reference_server/storage/storage.h"

namespace tarnvelle::server {

// A failure text for an SQLite result code, led by the kind (busy, storage failing,
// unreachable) where one is known.
std::string sqlite_failure_text(int code, std::string_view message);

class SqliteStatement final : public Statement {
 public:
  explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}

  Statement& bind(int index, std::string_view text) override;
  Statement& bind(int index, std::int64_t number) override;
  Statement& bind(int index, double number) override;
  Statement& bind_null(int index) override;
  using Statement::bind;

  Result<bool> step() override;
  std::int64_t changes() const override;

  std::string text(int column) const override;
  std::int64_t integer(int column) const override;
  double number(int column) const override;
  bool is_null(int column) const override;

  // Ends a run and forgets its values.
  void reset();

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

class SqliteConnection {
 public:
  // Opens the file (which must exist unless `create`), with WAL and foreign keys on.
  static Result<std::unique_ptr<SqliteConnection>> open(const std::string& path, bool create);

  // A cached statement for constant SQL, reset and cleared.
  SqliteStatement& prepare(const char* sql);
  // Runs constant SQL (schema, pragmas, transaction control).
  Result<void> exec(const char* sql);
  // SQLite's own wait on a lock held by another connection.
  void set_busy_wait(int milliseconds);
  // Resets every statement, so that none holds the connection's read state past a commit.
  void reset_statements();

 private:
  struct Close {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
  };
  explicit SqliteConnection(sqlite3* connection) : connection_(connection) {}

  // Declared first: closed last, after every statement is finalised.
  std::unique_ptr<sqlite3, Close> connection_;
  std::map<const char*, std::unique_ptr<SqliteStatement>> statements_;  // by the literal's address
};

}  // namespace tarnvelle::server
