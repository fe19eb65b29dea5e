#pragma once
// A fresh database on the test PostgreSQL server that TARNVELLE_TEST_POSTGRESQL names (an
// admin conninfo; scripts/with-postgres starts one), dropped when the test ends. Without the
// variable the PostgreSQL tests skip: plain ctest runs SQLite only.

#include <optional>
#include <string>
#include <vector>

namespace tarnvelle::server::testing {

// The admin conninfo, or nothing when no test server was given.
std::optional<std::string> test_postgresql();
inline constexpr const char* kNoPostgresql =
    "TARNVELLE_TEST_POSTGRESQL is not set (scripts/with-postgres sets it): plain ctest without it "
    "runs SQLite only";

// Runs SQL on a connection of its own and gives every row's texts (NULL as ""); a failure
// fails the running test and gives no rows.
std::vector<std::vector<std::string>> query_postgresql(const std::string& conninfo, const std::string& sql);

class ScratchPostgresql {
 public:
  // Creates the database (the running test fails when it cannot).
  ScratchPostgresql();
  ~ScratchPostgresql();
  ScratchPostgresql(const ScratchPostgresql&) = delete;
  ScratchPostgresql& operator=(const ScratchPostgresql&) = delete;

  // A conninfo naming the scratch database, for open_storage and --db.
  const std::string& conninfo() const { return conninfo_; }
  const std::string& name() const { return name_; }
  // SQL on the scratch database through a connection of the test's own.
  std::vector<std::vector<std::string>> query(const std::string& sql) const {
    return query_postgresql(conninfo_, sql);
  }
  // Ends every session the service has open on the scratch database (as a restart or a
  // network fault would); the number ended.
  int terminate_service_sessions() const;

 private:
  std::string admin_;
  std::string name_;
  std::string conninfo_;
};

// The pg_ctl of the test server's cluster (scripts/with-postgres), run with `arguments`
// ("restart -m fast"); false when it is not there or fails.
bool control_test_postgresql(const std::string& arguments);

}  // namespace tarnvelle::server::testing
