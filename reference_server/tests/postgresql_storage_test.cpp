// The PostgreSQL engine on its own: placeholders, values that come back exactly, rows and
// counts, transactions that roll back, work that runs again on a new connection, the
// conninfo's password refused, and instances that start together on an empty database.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "reference_server/storage/postgresql_schema.h"
#include "reference_server/storage/postgresql_storage.h"
#include "reference_server/tests/scratch_postgresql.h"

namespace tarnvelle::server {
namespace {

using testing::ScratchPostgresql;

TEST(PostgresqlPlaceholders, RewritesOnlyPlaceholdersOutsideQuotesAndComments) {
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT ?1", "SELECT $1"},
      {"a = ?1 AND b = ?2 OR c = ?12", "a = $1 AND b = $2 OR c = $12"},
      {"VALUES(?1,?2)", "VALUES($1,$2)"},
      {"SELECT '?1', ?2", "SELECT '?1', $2"},
      {"SELECT 'it''s ?1' || ?2", "SELECT 'it''s ?1' || $2"},
      {"SELECT \"odd?1\" FROM t WHERE x = ?1", "SELECT \"odd?1\" FROM t WHERE x = $1"},
      {"SELECT ?1 -- not ?2\n, ?3", "SELECT $1 -- not ?2\n, $3"},
      {"SELECT /* ?1 */ ?2", "SELECT /* ?1 */ $2"},
      {"SELECT a - -1, ?1", "SELECT a - -1, $1"},
      // A lone question mark is an operator, and $N is already PostgreSQL's.
      {"SELECT j ? 'k', $1", "SELECT j ? 'k', $1"},
      {"SELECT 'unclosed ?1", "SELECT 'unclosed ?1"},
      {"?1", "$1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(postgresql_placeholders(c.sql), c.expected) << c.sql;
}

// Each conninfo must be refused, with text beginning as given, in under three seconds: a password
// in the URI's user part, in its query, or as a keyword; a conninfo that cannot be parsed; and a
// socket folder that does not exist.
TEST(PostgresqlOpen, RefusesAPasswordAndFailsFastWhenTheServerIsAway) {
  const std::string refused =
      "Give the database password through PGPASSWORD or ~/.pgpass, not on the command line.";
  struct Case {
    const char* conninfo;
    std::string text_begins;
  };
  const Case cases[] = {
      {"postgresql://someone:secret@/tarnvelle?host=/tmp", refused},
      {"postgresql://someone@/tarnvelle?host=/tmp&password=secret", refused},
      {"host=/tmp dbname=tarnvelle password=secret", refused},
      {"host=/tmp dbname='unclosed", "The database address could not be read"},
      {"host=/nonexistent-tarnvelle-folder dbname=tarnvelle", std::string(kDatabaseUnreachable)},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto storage = open_postgresql_storage(c.conninfo, {});
    ASSERT_FALSE(storage) << c.conninfo;
    // rfind with position 0 can only match at the start, so comparing its result with 0 is a
    // starts-with test.
    EXPECT_EQ(storage.error().rfind(c.text_begins, 0), 0u) << c.conninfo << ": " << storage.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.conninfo;
  }
}

class PostgresqlEngine : public ::testing::Test {
 protected:
  // The whole fixture is skipped, with kNoPostgresql as the reason, when test_postgresql() is
  // false; otherwise each test gets a fresh scratch database of its own.
  void SetUp() override {
    if (!testing::test_postgresql()) GTEST_SKIP() << testing::kNoPostgresql;
    database_ = std::make_unique<ScratchPostgresql>();
  }
  // `connections` sets the pool size given to open_postgresql_storage. A failure to open is
  // recorded as a test failure and gives nullptr, so callers ASSERT the pointer before using it.
  std::unique_ptr<Storage> open(std::size_t connections = 3) {
    auto storage = open_postgresql_storage(database_->conninfo(), {connections, 50});
    EXPECT_TRUE(storage) << storage.error();
    return storage ? std::move(storage).value() : nullptr;
  }
  // A table of the test's own on the scratch database.
  void make_table(Storage& storage, const char* sql) {
    auto made = storage.write([&](Transaction& tx) { return tx.prepare(sql).run(); });
    ASSERT_TRUE(made) << made.error();
  }
  // Gives the first column of the first row as an integer, or -1 when no row comes back or the
  // read fails; a failed read is also recorded as a test failure.
  std::int64_t count(Storage& storage, const char* sql) {
    std::int64_t value = -1;
    auto counted = storage.read([&](Transaction& tx) -> Result<void> {
      auto& query = tx.prepare(sql);
      TRY_ASSIGN(row, query.step());
      if (row) value = query.integer(0);
      return {};
    });
    EXPECT_TRUE(counted) << counted.error();
    return value;
  }
  std::unique_ptr<ScratchPostgresql> database_;
};

TEST_F(PostgresqlEngine, ValuesComeBackExactly) {
  auto storage = open();
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->engine(), Engine::postgresql);
  make_table(*storage, "CREATE TABLE kept (n BIGINT PRIMARY KEY, i BIGINT, d DOUBLE PRECISION, s TEXT)");
  struct Case {
    std::int64_t integer;
    double number;
    std::string text;
  };
  // The smallest positive subnormal double: the last bit of the mantissa must survive the trip to
  // the database and back.
  const double smallest = std::numeric_limits<double>::denorm_min();
  // The rows cover both ends of int64, negative zero, fractions with no exact decimal form, the
  // largest double, both infinities, multibyte UTF-8, a 100000-byte text, and texts that look like
  // quoting, placeholders, a number or NULL.
  const std::vector<Case> cases = {
      {0, 0.0, ""},
      {std::numeric_limits<std::int64_t>::max(), 0.1, "plain"},
      {std::numeric_limits<std::int64_t>::min(), -0.0, "it's \"quoted\" \\ and ?1 $1"},
      {-1, 1.0 / 3.0, "Grüße — 日本語 🙂"},
      {42, std::numeric_limits<double>::max(), "line\nbreak\ttab"},
      {7, smallest, std::string(100000, 'x')},
      {8, 123456789.123456789, "1e5"},
      {9, std::numeric_limits<double>::infinity(), "inf"},
      {10, -std::numeric_limits<double>::infinity(), "NULL"},
  };
  auto written = storage->write([&](Transaction& tx) -> Result<void> {
    for (std::size_t n = 0; n < cases.size(); ++n) {
      TRY_VOID(tx.prepare("INSERT INTO kept(n, i, d, s) VALUES(?1, ?2, ?3, ?4)")
                   .bind(1, static_cast<std::int64_t>(n)).bind(2, cases[n].integer)
                   .bind(3, cases[n].number).bind(4, cases[n].text).run());
    }
    // NULL in every column, and a NaN.
    TRY_VOID(tx.prepare("INSERT INTO kept(n, i, d, s) VALUES(?1, ?2, ?3, ?4)")
                 .bind(1, 100).bind_null(2).bind_null(3).bind_null(4).run());
    // Columns i and s are left out of this insert, so row 101 holds NULL in them, and the check
    // below reads only its d.
    return tx.prepare("INSERT INTO kept(n, d) VALUES(?1, ?2)").bind(1, 101)
        .bind(2, std::numeric_limits<double>::quiet_NaN()).run();
  });
  ASSERT_TRUE(written) << written.error();

  auto read = storage->read([&](Transaction& tx) -> Result<void> {
    auto& query = tx.prepare("SELECT n, i, d, s FROM kept ORDER BY n");
    for (std::size_t n = 0; n < cases.size(); ++n) {
      TRY_ASSIGN(row, query.step());
      EXPECT_TRUE(row);
      EXPECT_EQ(query.integer(0), static_cast<std::int64_t>(n));
      EXPECT_EQ(query.integer(1), cases[n].integer) << n;
      // Comparing bit patterns tells -0.0 from 0.0 and catches any rounding that an == on doubles
      // would hide; on failure the column's text form is printed alongside.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(query.number(2)), std::bit_cast<std::uint64_t>(cases[n].number))
          << n << ": " << query.text(2);
      EXPECT_EQ(query.text(3), cases[n].text) << n;
      EXPECT_FALSE(query.is_null(1));
    }
    TRY_ASSIGN(nulls, query.step());
    EXPECT_TRUE(nulls);
    for (int column = 1; column <= 3; ++column) EXPECT_TRUE(query.is_null(column)) << column;
    // NULL reads as SQLite gives it: zero and an empty text.
    EXPECT_EQ(query.integer(1), 0);
    EXPECT_EQ(query.number(2), 0.0);
    EXPECT_EQ(query.text(3), "");
    TRY_ASSIGN(nan, query.step());
    EXPECT_TRUE(nan);
    EXPECT_TRUE(std::isnan(query.number(2)));
    TRY_ASSIGN(done, query.step());
    EXPECT_FALSE(done);
    // Past the end it stays there, and no column reads anything.
    TRY_ASSIGN(still_done, query.step());
    EXPECT_FALSE(still_done);
    EXPECT_TRUE(query.is_null(0));
    // A truth value reads as 1 or 0; a value compared with a parameter of each type.
    auto& truth = tx.prepare("SELECT ?1 > 5, ?1 < 5, ?2 + 0.5, ?3 || 'x'");
    truth.bind(1, 9).bind(2, 0.25).bind(3, "text");
    TRY_ASSIGN(truth_row, truth.step());
    EXPECT_TRUE(truth_row);
    EXPECT_EQ(truth.integer(0), 1);
    EXPECT_EQ(truth.integer(1), 0);
    EXPECT_EQ(truth.number(2), 0.75);
    EXPECT_EQ(truth.text(3), "textx");
    return {};
  });
  ASSERT_TRUE(read) << read.error();
}

TEST_F(PostgresqlEngine, RowsChangesAndStatementsUsedAgain) {
  auto storage = open();
  ASSERT_TRUE(storage);
  make_table(*storage, "CREATE TABLE items (id BIGINT PRIMARY KEY, tag TEXT NOT NULL)");
  auto written = storage->write([&](Transaction& tx) -> Result<void> {
    // One statement prepared once and run with new values each time.
    for (int id = 1; id <= 4; ++id) {
      // The same SQL is asked for on every pass, and each run takes only the values bound that
      // time; changes() reports the rows touched by the latest run.
      auto& insert = tx.prepare("INSERT INTO items(id, tag) VALUES(?1, ?2)");
      TRY_VOID(insert.bind(1, id).bind(2, id % 2 ? "odd" : "even").run());
      EXPECT_EQ(insert.changes(), 1);
    }
    auto& update = tx.prepare("UPDATE items SET tag = ?2 WHERE tag = ?1");
    TRY_VOID(update.bind(1, "odd").bind(2, "changed").run());
    // Ids 1 and 3 are odd, so exactly two rows change from "odd" to "changed".
    EXPECT_EQ(update.changes(), 2);
    auto& none = tx.prepare("DELETE FROM items WHERE id > ?1");
    TRY_VOID(none.bind(1, 100).run());
    EXPECT_EQ(none.changes(), 0);
    // An unbound value is NULL.
    auto& unbound = tx.prepare("SELECT count(*) FROM items WHERE tag = ?1");
    TRY_ASSIGN(row, unbound.step());
    EXPECT_TRUE(row);
    EXPECT_EQ(unbound.integer(0), 0);
    return {};
  });
  ASSERT_TRUE(written) << written.error();
  auto read = storage->read([&](Transaction& tx) -> Result<void> {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    auto& query = tx.prepare("SELECT id, tag FROM items WHERE id >= ?1 ORDER BY id");
    query.bind(1, 2);
    while (true) {
      TRY_ASSIGN(row, query.step());
      if (!row) break;
      rows.emplace_back(query.integer(0), query.text(1));
    }
    // Id 1 is cut off by id >= 2, and id 3 carries the tag given by the update.
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{2, "even"}, {3, "changed"}, {4, "even"}};
    EXPECT_EQ(rows, expected);
    // Prepared again: reset, with the new value.
    auto& again = tx.prepare("SELECT id, tag FROM items WHERE id >= ?1 ORDER BY id");
    again.bind(1, 4);
    TRY_ASSIGN(first, again.step());
    EXPECT_TRUE(first);
    EXPECT_EQ(again.integer(0), 4);
    TRY_ASSIGN(second, again.step());
    EXPECT_FALSE(second);
    return {};
  });
  ASSERT_TRUE(read) << read.error();
}

TEST_F(PostgresqlEngine, FailedWorkLeavesNothingBehind) {
  auto storage = open();
  ASSERT_TRUE(storage);
  make_table(*storage, "CREATE TABLE items (id BIGINT PRIMARY KEY)");
  const auto insert = [](Transaction& tx, int id) {
    return tx.prepare("INSERT INTO items(id) VALUES(?1)").bind(1, id).run();
  };
  ASSERT_TRUE(storage->write([&](Transaction& tx) { return insert(tx, 1); }));

  // The work's own failure.
  auto refused = storage->write([&](Transaction& tx) -> Result<void> {
    TRY_VOID(insert(tx, 2));
    return fail("The portfolio changed meanwhile.");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The portfolio changed meanwhile.");

  // The database's failure, passed on.
  auto duplicate = storage->write([&](Transaction& tx) -> Result<void> {
    TRY_VOID(insert(tx, 3));
    return insert(tx, 1);
  });
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().rfind("The database failed: duplicate key", 0), 0u) << duplicate.error();

  // Work that goes on past a failed statement does not commit what came before.
  auto ignored = storage->write([&](Transaction& tx) -> Result<void> {
    TRY_VOID(insert(tx, 4));
    (void)insert(tx, 1);
    return {};
  });
  ASSERT_FALSE(ignored);
  EXPECT_EQ(ignored.error().rfind("The database failed: duplicate key", 0), 0u) << ignored.error();

  // Reads cannot write.
  auto written_in_read = storage->read([&](Transaction& tx) { return insert(tx, 5); });
  ASSERT_FALSE(written_in_read);

  // Of ids 1 to 5, only id 1 was committed.
  EXPECT_EQ(count(*storage, "SELECT count(*) FROM items"), 1);
  // The connections are fine for the next work.
  ASSERT_TRUE(storage->write([&](Transaction& tx) { return insert(tx, 6); }));
  EXPECT_EQ(count(*storage, "SELECT count(*) FROM items"), 2);
}

// Reads must run at repeatable read and read-only, writes at read committed, and every session
// with a 5s lock timeout, a 30s statement timeout, the tarnvelle-server application name and UTF8
// encoding.
TEST_F(PostgresqlEngine, SessionsAreSetUpForTheService) {
  auto storage = open();
  ASSERT_TRUE(storage);
  std::vector<std::string> values;
  auto read = storage->read([&](Transaction& tx) -> Result<void> {
    for (const char* sql : {"SELECT current_setting('lock_timeout')", "SELECT current_setting('statement_timeout')",
                            "SELECT current_setting('application_name')", "SELECT current_setting('client_encoding')",
                            "SELECT current_setting('transaction_isolation')",
                            "SELECT current_setting('transaction_read_only')"}) {
      auto& query = tx.prepare(sql);
      TRY_ASSIGN(row, query.step());
      values.push_back(row ? query.text(0) : "");
    }
    return {};
  });
  ASSERT_TRUE(read) << read.error();
  const std::vector<std::string> expected = {"5s", "30s", "tarnvelle-server", "UTF8", "repeatable read", "on"};
  EXPECT_EQ(values, expected);
  auto isolation = storage->write([&](Transaction& tx) -> Result<void> {
    auto& query = tx.prepare("SELECT current_setting('transaction_isolation')");
    TRY_ASSIGN(row, query.step());
    EXPECT_TRUE(row);
    EXPECT_EQ(query.text(0), "read committed");
    return {};
  });
  ASSERT_TRUE(isolation) << isolation.error();
  EXPECT_TRUE(storage->check());
}

TEST_F(PostgresqlEngine, WorkRunsAgainOnANewConnectionWhenItsOwnIsLost) {
  // A pool of one connection, so each ended session is the very connection the next piece of work
  // gets.
  auto storage = open(1);
  ASSERT_TRUE(storage);
  make_table(*storage, "CREATE TABLE items (id BIGINT PRIMARY KEY)");

  // Between pieces of work: the idle connection is found dead and replaced.
  ASSERT_GE(database_->terminate_service_sessions(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(storage->check());
  ASSERT_GE(database_->terminate_service_sessions(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(count(*storage, "SELECT count(*) FROM items"), 0);
  ASSERT_GE(database_->terminate_service_sessions(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto after_idle = storage->write([&](Transaction& tx) {
    return tx.prepare("INSERT INTO items(id) VALUES(?1)").bind(1, 1).run();
  });
  ASSERT_TRUE(after_idle) << after_idle.error();

  // In the middle of the work: it runs again from the start, and what the lost attempt did is gone.
  for (const bool reading : {false, true}) {
    int attempts = 0;
    const auto work = [&](Transaction& tx) -> Result<void> {
      ++attempts;
      if (!reading) TRY_VOID(tx.prepare("INSERT INTO items(id) VALUES(?1)").bind(1, 2).run());
      // pg_terminate_backend(pg_backend_pid()) ends the server session that is running this same
      // work.
      if (attempts == 1) TRY_VOID(tx.prepare("SELECT pg_terminate_backend(pg_backend_pid())").run());
      return tx.prepare("SELECT count(*) FROM items").run();
    };
    auto done = reading ? storage->read(work) : storage->write(work);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(attempts, 2) << reading;
  }
  // Ids 1 and 2 are the only rows, each written once.
  EXPECT_EQ(count(*storage, "SELECT count(*) FROM items"), 2);
}

TEST_F(PostgresqlEngine, LocksByKeyHoldAcrossInstances) {
  // Two storages on one database stand in for two server instances, each with its own pool of
  // four.
  auto first = open(4);
  auto second = open(4);
  ASSERT_TRUE(first && second);
  make_table(*first, "CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)");
  ASSERT_TRUE(first->write([](Transaction& tx) {
    return tx.prepare("INSERT INTO counters VALUES('shared', 0)").run();
  }));
  // Read, wait, write under one key: without the lock increments would be lost.
  const auto increment = [](Storage& storage) {
    return storage.write([](Transaction& tx) -> Result<void> {
      TRY_VOID(tx.lock("counter:shared"));
      auto& read = tx.prepare("SELECT value FROM counters WHERE name = 'shared'");
      TRY_ASSIGN(row, read.step());
      const std::int64_t value = row ? read.integer(0) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return tx.prepare("UPDATE counters SET value = ?1 WHERE name = 'shared'").bind(1, value + 1).run();
    });
  };
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Six threads, five rounds each: 30 increments spread over both storages by thread parity, so
  // the counter must end at exactly 30 with no failures.
  for (int thread = 0; thread < 6; ++thread) {
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 5; ++round) {
        if (!increment(thread % 2 ? *first : *second)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(count(*first, "SELECT value FROM counters"), 30);
}

TEST_F(PostgresqlEngine, ADeadlockIsRunAgain) {
  auto storage = open(3);
  ASSERT_TRUE(storage);
  make_table(*storage, "CREATE TABLE pair (id BIGINT PRIMARY KEY, value BIGINT NOT NULL)");
  ASSERT_TRUE(storage->write([](Transaction& tx) { return tx.prepare("INSERT INTO pair VALUES (1, 0), (2, 0)").run(); }));
  // Two writers take the two rows in opposite orders, meeting in the middle: the server ends
  // one of them, which runs again once the other is through.
  std::atomic<int> holding{0};
  std::atomic<int> attempts{0};
  // Each writer updates its first row and then, on the first two attempts, waits until both
  // writers hold a row, so each is sure to want the row the other holds.
  const auto writer = [&](int first, int second) {
    return storage->write([&, first, second](Transaction& tx) -> Result<void> {
      const int attempt = ++attempts;
      auto& take = tx.prepare("UPDATE pair SET value = value + 1 WHERE id = ?1");
      TRY_VOID(take.bind(1, first).run());
      // `attempt` counts across both writers, so only the first two attempts join the wait; a
      // rerun goes straight to its second update.
      if (attempt <= 2) {
        ++holding;
        while (holding.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return tx.prepare("UPDATE pair SET value = value + 1 WHERE id = ?1").bind(1, second).run();
    });
  };
  Result<void> one, two;
  std::thread a([&] { one = writer(1, 2); });
  std::thread b([&] { two = writer(2, 1); });
  a.join();
  b.join();
  EXPECT_TRUE(one) << one.error();
  EXPECT_TRUE(two) << two.error();
  // At least the one that the server ended ran again.
  EXPECT_GE(attempts.load(), 3);
  // Each writer that commits adds 1 to both rows, 2 × 2 = 4; the increments of the attempt the
  // server ended are rolled back, or the sum would be higher.
  EXPECT_EQ(count(*storage, "SELECT sum(value) FROM pair"), 4);
}

TEST_F(PostgresqlEngine, WorkWaitsForAFreeConnection) {
  // With one connection the second read must wait until the holder's read returns; the holder
  // checks, 200 ms in, that the second read has not finished.
  auto storage = open(1);
  ASSERT_TRUE(storage);
  std::atomic<bool> inside{false};
  std::atomic<bool> second_done{false};
  std::thread holder([&] {
    (void)storage->read([&](Transaction&) -> Result<void> {
      inside = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_FALSE(second_done.load());
      return {};
    });
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto second = storage->read([](Transaction& tx) { return tx.prepare("SELECT 1").run(); });
  second_done = true;
  holder.join();
  EXPECT_TRUE(second) << second.error();
}

TEST_F(PostgresqlEngine, InstancesStartingTogetherOnAnEmptyDatabaseAllComeUp) {
  constexpr int kInstances = 6;
  std::vector<Result<std::unique_ptr<Storage>>> opened;
  // Each slot starts as a failure, so a slot no thread filled still reads as one; every thread
  // writes only its own index.
  for (int i = 0; i < kInstances; ++i) opened.emplace_back(fail("not started"));
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      opened[i] = open_postgresql_storage(database_->conninfo(), {2, 50});
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  for (auto& storage : opened) EXPECT_TRUE(storage) << storage.error();
  // The row count and the highest version must both equal latest_postgresql_schema(), as they
  // would with versions 1 to latest each recorded once by the six racing migrations.
  const auto applied = database_->query("SELECT count(*), max(version) FROM schema_migrations");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0][0], std::to_string(latest_postgresql_schema()));
  EXPECT_EQ(applied[0][1], std::to_string(latest_postgresql_schema()));
}

TEST_F(PostgresqlEngine, ADatabaseFromANewerVersionIsRefused) {
  ASSERT_TRUE(open());
  // Recording a version one past the latest makes the next open refuse the database and name that
  // version.
  database_->query("INSERT INTO schema_migrations(version) VALUES (" +
                   std::to_string(latest_postgresql_schema() + 1) + ")");
  auto refused = open_postgresql_storage(database_->conninfo(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The database was written by a newer version of tarnvelle-server (schema " +
                                 std::to_string(latest_postgresql_schema() + 1) + ").");
}

TEST_F(PostgresqlEngine, TheSchemaMatchesWhatTheRecordsExpect) {
  auto storage = open();
  ASSERT_TRUE(storage);
  // Numbers are double precision (never real), texts compare byte by byte, and the
  // append-ordered tables carry their order.
  const auto reals = database_->query(
      "SELECT table_name || '.' || column_name FROM information_schema.columns "
      "WHERE table_schema = 'public' AND data_type IN ('real', 'integer', 'numeric')");
  // The streamed message is built only when the check fails, so reals[0][0] is read only when a
  // row exists to name the offending column.
  EXPECT_TRUE(reals.empty()) << reals[0][0];
  const auto collations = database_->query(
      "SELECT table_name || '.' || column_name FROM information_schema.columns "
      "WHERE table_schema = 'public' AND data_type = 'text' AND table_name <> 'schema_migrations' "
      "AND coalesce(collation_name, '') <> 'C'");
  EXPECT_TRUE(collations.empty()) << collations[0][0];
  const auto ordered = database_->query(
      "SELECT table_name FROM information_schema.columns WHERE table_schema = 'public' "
      "AND column_name = 'seq' AND is_identity = 'YES' ORDER BY table_name");
  // Exactly two tables, brokerages and transactions, have an identity column named seq.
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0][0], "brokerages");
  EXPECT_EQ(ordered[1][0], "transactions");
  // Payloads are compressed with lz4 where the server has it.
  const auto lz4 = database_->query(
      "SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression' AND 'lz4' = ANY(enumvals)");
  const auto compressed = database_->query(
      "SELECT count(*) FROM pg_attribute WHERE attname = 'payload' AND attcompression = 'l'");
  ASSERT_EQ(compressed.size(), 1u);
  // attcompression 'l' marks an lz4 column: three payload columns are expected when the server
  // offers lz4 as a toast compression, and none otherwise.
  EXPECT_EQ(compressed[0][0], lz4.empty() ? "0" : "3");
  // One brokerage name per user, and one among the shared ones (no user).
  const auto add_shared = [&](const char* id) {
    return storage->write([id](Transaction& tx) {
      return tx.prepare("INSERT INTO brokerages(id, user_id, name, name_key) VALUES (?1, NULL, 'A', 'a')")
          .bind(1, id).run();
    });
  };
  EXPECT_TRUE(add_shared("a"));
  EXPECT_FALSE(add_shared("b"));
}

}  // namespace
}  // namespace tarnvelle::server
