/*
 * Gives each test its own PostgreSQL database on the server that TARNVELLE_TEST_POSTGRESQL names.
 * The ScratchPostgresql constructor creates a database with a unique name through the admin
 * conninfo and builds a URL conninfo for it with with_database. Its destructor drops the database
 * with FORCE. query_postgresql opens a new libpq connection for every call, so no connection is
 * shared between calls. Failures are reported with ADD_FAILURE: the running test fails but keeps
 * going, and callers get empty results. control_test_postgresql runs the cluster's pg_ctl through
 * the shell.
 */
#include "reference_server/tests/scratch_postgresql.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace tarnvelle::server::testing {

namespace {
// A URL component with everything but unreserved characters percent-encoded.
std::string encoded(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : value) {
    // Only the unreserved characters are kept as they are. The cast to unsigned char keeps
    // std::isalnum defined for bytes above 127.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high and low nibbles become two hex digits. A space (0x20) becomes "%20", and '/'
      // (0x2F) becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The admin conninfo with another database name, as one URL without spaces (it is passed on
// command lines too).
std::string with_database(const std::string& conninfo, const std::string& database) {
  char* error = nullptr;
  // PQconninfoParse takes either key=value text or a URI. It returns one entry for every keyword
  // libpq knows, and the ones that were not given are null or empty.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    ADD_FAILURE() << "TARNVELLE_TEST_POSTGRESQL cannot be read: " << (error ? error : "");
    if (error) PQfreemem(error);
    // On a parse failure the conninfo is empty, and a later connection with it fails the test in
    // turn.
    return {};
  }
  // The three slashes leave the URL's host part empty, so a host can only come from a host
  // parameter after '?'.
  std::string out = "postgresql:///" + encoded(database);
  char separator = '?';
  for (const PQconninfoOption* option = options; option->keyword; ++option) {
    if (!option->val || !*option->val || std::string(option->keyword) == "dbname") continue;
    out += separator + std::string(option->keyword) + "=" + encoded(option->val);
    separator = '&';
  }
  PQconninfoFree(options);
  return out;
}
}  // namespace

std::optional<std::string> test_postgresql() {
  const char* admin = std::getenv("TARNVELLE_TEST_POSTGRESQL");
  if (!admin || !*admin) return std::nullopt;
  return std::string(admin);
}

std::vector<std::vector<std::string>> query_postgresql(const std::string& conninfo, const std::string& sql) {
  PGconn* connection = PQconnectdb(conninfo.c_str());
  std::vector<std::vector<std::string>> rows;
  if (PQstatus(connection) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to the test PostgreSQL: " << PQerrorMessage(connection);
    PQfinish(connection);
    return rows;
  }
  // The no-op processor silences notices, such as the one DROP DATABASE IF EXISTS prints when
  // there is nothing to drop.
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(connection, sql.c_str());
  const auto status = PQresultStatus(result);
  // COMMAND_OK covers statements that return no rows, such as CREATE and DROP DATABASE. TUPLES_OK
  // covers SELECT.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQerrorMessage(connection);
  } else {
    for (int row = 0; row < PQntuples(result); ++row) {
      auto& values = rows.emplace_back();
      // PQgetvalue gives an empty string for a NULL, which is why NULLs show up as "".
      for (int column = 0; column < PQnfields(result); ++column) values.emplace_back(PQgetvalue(result, row, column));
    }
  }
  PQclear(result);
  PQfinish(connection);
  return rows;
}

ScratchPostgresql::ScratchPostgresql() {
  // The counter is per process and atomic, so fixtures built on several threads still get distinct
  // numbers.
  static std::atomic<int> made{0};
  admin_ = test_postgresql().value_or("");
  if (admin_.empty()) {
    ADD_FAILURE() << kNoPostgresql;
    return;
  }
  // The process id plus the counter keeps names distinct across test processes that run at the
  // same time, e.g. tarnvelle_test_4242_1. The name holds only letters, digits and underscores, so
  // it is spliced into SQL unquoted.
  name_ = "tarnvelle_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
  // Clears away a database of the same name left behind by an earlier process that had the same
  // pid. FORCE ends any sessions still on it.
  query_postgresql(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  query_postgresql(admin_, "CREATE DATABASE " + name_);
  conninfo_ = with_database(admin_, name_);
}

ScratchPostgresql::~ScratchPostgresql() {
  // name_ is empty only when the constructor returned early, and then there is nothing to drop.
  if (!name_.empty()) query_postgresql(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

int ScratchPostgresql::terminate_service_sessions() const {
  // FILTER counts only the backends that pg_terminate_backend actually ended. Only sessions on
  // this scratch database whose application_name is tarnvelle-server are touched.
  const auto rows = query_postgresql(
      admin_, "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity "
              "WHERE datname = '" + name_ + "' AND application_name = 'tarnvelle-server'");
  // A failed query gives no rows, so the count is then 0.
  return rows.empty() ? 0 : std::atoi(rows[0][0].c_str());
}

bool control_test_postgresql(const std::string& arguments) {
  const char* ctl = std::getenv("TARNVELLE_TEST_POSTGRESQL_CTL");
  if (!ctl || !*ctl) return false;
  // The arguments go to the shell as written, so "restart -m fast" is split into words there.
  // Output is thrown away.
  const std::string command = std::string(ctl) + " " + arguments + " >/dev/null";
  // std::system returns 0 only when the command exits with status 0.
  return std::system(command.c_str()) == 0;
}

}  // namespace tarnvelle::server::testing
