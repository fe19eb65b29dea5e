#include "reference_server/storage/postgresql_storage.h"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "reference_server/storage/postgresql_schema.h"

namespace tarnvelle::server {

namespace {

using Clock = std::chrono::steady_clock;

// How long work waits for a pooled connection before it is told the database is busy.
constexpr auto kConnectionWait = std::chrono::seconds(5);
// Work that met a lost connection or a conflict runs again, backing off, within this time.
constexpr auto kRetryTime = std::chrono::seconds(4);
constexpr int kMostAttempts = 6;
constexpr auto kFirstBackoff = std::chrono::milliseconds(40);
// A lock held by another instance past this time is a busy database, not a hang; a runaway
// statement is stopped.
constexpr const char* kSessionSetup = "SET lock_timeout = '5s'; SET statement_timeout = '30s'";
constexpr const char* kBeginRead = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
constexpr const char* kBeginWrite = "BEGIN";

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

std::string led_by(std::string_view kind, const std::string& detail) {
  return std::string(kind) + ": " + detail;
}

// What a failure means for the work that met it.
enum class Trouble {
  none,
  lost,      // the connection is gone: the work may run again on a new one
  conflict,  // a serialization failure or deadlock: the work may run again
  other,
};

struct Failed {
  Trouble trouble;
  std::string text;
};

bool succeeded(const PGresult* result) {
  const auto status = PQresultStatus(result);
  return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

Failed classify(PGconn* connection, const PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view code = state ? state : "";
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string message = trimmed(primary ? primary : PQerrorMessage(connection));
  // 57P01..57P03: the server is shutting down or starting up.
  if (PQstatus(connection) == CONNECTION_BAD || code.substr(0, 2) == "08" || code == "57P01" ||
      code == "57P02" || code == "57P03") {
    return {Trouble::lost, led_by(kDatabaseUnreachable, message)};
  }
  if (code == "40001" || code == "40P01") return {Trouble::conflict, led_by(kDatabaseBusy, message)};
  // 55P03: lock_timeout; 57014: statement_timeout; 53xxx: out of resources.
  if (code == "53100" || code == "58030") return {Trouble::other, led_by(kStorageFailed, message)};
  if (code == "55P03" || code == "57014" || code.substr(0, 2) == "53") {
    return {Trouble::other, led_by(kDatabaseBusy, message)};
  }
  return {Trouble::other, "The database failed: " + message};
}

// The rewrite of ?N to $N, and the highest parameter number seen.
struct Rewritten {
  std::string sql;
  int parameters = 0;
};

Rewritten rewrite_placeholders(std::string_view sql) {
  Rewritten out;
  out.sql.reserve(sql.size());
  std::size_t at = 0;
  const auto copy_until = [&](std::size_t end) {
    out.sql.append(sql.substr(at, end - at));
    at = end;
  };
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == '\'' || c == '"') {
      // A quoted text or name runs to its closing quote; a doubled quote stays inside.
      std::size_t end = at + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      copy_until(std::min(end, sql.size()));
    } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
      const auto end = sql.find('\n', at);
      copy_until(end == std::string_view::npos ? sql.size() : end);
    } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
      const auto end = sql.find("*/", at + 2);
      copy_until(end == std::string_view::npos ? sql.size() : end + 2);
    } else if ((c == '?' || c == '$') && at + 1 < sql.size() && sql[at + 1] >= '0' && sql[at + 1] <= '9') {
      std::size_t end = at + 1;
      int number = 0;
      while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') {
        number = number * 10 + (sql[end] - '0');
        ++end;
      }
      out.sql += '$';
      out.sql.append(sql.substr(at + 1, end - at - 1));
      out.parameters = std::max(out.parameters, number);
      at = end;
    } else {
      out.sql += c;
      ++at;
    }
  }
  return out;
}

class Connection;

// A statement prepared on its connection under its own name on first use.
class PgStatement final : public Statement {
 public:
  PgStatement(Connection& connection, Rewritten sql, std::string name)
      : connection_(connection), sql_(std::move(sql.sql)), name_(std::move(name)),
        values_(static_cast<std::size_t>(sql.parameters)) {}
  ~PgStatement() override { clear(); }
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  // Ready for new values and a new run.
  void reset() {
    clear();
    for (auto& value : values_) value.reset();
  }
  // Frees the rows of the last run.
  void clear() {
    if (result_) PQclear(result_);
    result_ = nullptr;
    executed_ = false;
    row_ = 0;
    rows_ = 0;
    changes_ = 0;
  }

  Statement& bind(int index, std::string_view text) override {
    return set(index, std::string(text));
  }
  Statement& bind(int index, std::int64_t number) override {
    return set(index, std::to_string(number));
  }
  Statement& bind(int index, double number) override {
    if (std::isnan(number)) return set(index, "NaN");
    if (std::isinf(number)) return set(index, number > 0 ? "Infinity" : "-Infinity");
    char digits[32];
    // Shortest text that reads back as the same double.
    const auto written = std::to_chars(digits, digits + sizeof digits, number);
    return set(index, std::string(digits, written.ptr));
  }
  Statement& bind_null(int index) override {
    if (index >= 1 && index <= static_cast<int>(values_.size())) values_[index - 1].reset();
    return *this;
  }

  Result<bool> step() override;
  std::int64_t changes() const override { return changes_; }

  std::string text(int column) const override {
    if (!has(column)) return {};
    return std::string(PQgetvalue(result_, row_, column),
                       static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  std::int64_t integer(int column) const override {
    if (!has(column)) return 0;
    const char* value = PQgetvalue(result_, row_, column);
    const char* end = value + PQgetlength(result_, row_, column);
    // A boolean reads as SQLite gives one: 1 or 0.
    if (end - value == 1 && (*value == 't' || *value == 'f')) return *value == 't' ? 1 : 0;
    std::int64_t number = 0;
    const auto read = std::from_chars(value, end, number);
    if (read.ec == std::errc() && read.ptr == end) return number;
    return static_cast<std::int64_t>(this->number(column));
  }
  double number(int column) const override {
    if (!has(column)) return 0;
    const char* value = PQgetvalue(result_, row_, column);
    double number = 0;
    std::from_chars(value, value + PQgetlength(result_, row_, column), number);
    return number;
  }
  bool is_null(int column) const override {
    return !has(column) || PQgetisnull(result_, row_, column) == 1;
  }

 private:
  Statement& set(int index, std::string value) {
    if (index >= 1 && index <= static_cast<int>(values_.size())) values_[index - 1] = std::move(value);
    return *this;
  }
  bool has(int column) const {
    return result_ && row_ < rows_ && column >= 0 && column < PQnfields(result_);
  }

  Connection& connection_;
  bool prepared_ = false;
  std::string sql_;
  std::string name_;
  std::vector<std::optional<std::string>> values_;
  PGresult* result_ = nullptr;
  bool executed_ = false;
  int row_ = 0;
  int rows_ = 0;
  std::int64_t changes_ = 0;
};

// One session with the server, its prepared statements and what went wrong in the running
// transaction.
class Connection {
 public:
  explicit Connection(PGconn* pg) : pg_(pg) {
    // Notices ("relation already exists, skipping") are not the service's output.
    PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  }
  ~Connection() {
    statements_.clear();
    PQfinish(pg_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  PGconn* pg() { return pg_; }
  bool lost() const { return broken_ || PQstatus(pg_) == CONNECTION_BAD; }

  Result<void> set_up() {
    if (PQstatus(pg_) != CONNECTION_OK) {
      return fail(led_by(kDatabaseUnreachable, trimmed(PQerrorMessage(pg_))));
    }
    return exec(kSessionSetup);
  }
  // A new session in place of a lost one: the server forgot its prepared statements.
  Result<void> reconnect() {
    statements_.clear();
    PQreset(pg_);
    broken_ = false;
    return set_up();
  }

  PgStatement& statement(const char* sql) {
    auto& slot = statements_[sql];
    if (!slot) {
      slot = std::make_unique<PgStatement>(*this, rewrite_placeholders(sql),
                                           "tarnvelle_" + std::to_string(++named_));
    }
    slot->reset();
    return *slot;
  }

  // Runs SQL that takes no values (transaction control, session settings).
  Result<void> exec(const char* sql) {
    PGresult* result = PQexec(pg_, sql);
    if (!succeeded(result)) {
      const Failed failed = classify(pg_, result);
      PQclear(result);
      return noted(failed);
    }
    PQclear(result);
    return {};
  }
  Result<void> commit() {
    PGresult* result = PQexec(pg_, "COMMIT");
    if (!succeeded(result)) {
      const Failed failed = classify(pg_, result);
      PQclear(result);
      return noted(failed);
    }
    // COMMIT of a transaction that met an error answers ROLLBACK.
    const bool committed = std::string_view(PQcmdStatus(result)) == "COMMIT";
    PQclear(result);
    if (!committed) return noted({Trouble::other, "The database failed: the change was rolled back"});
    return {};
  }

  void begin_transaction() {
    trouble_ = Trouble::none;
    first_failure_.clear();
  }
  // Frees rows that the work left behind.
  void end_transaction() {
    for (auto& [sql, statement] : statements_) statement->clear();
  }
  Trouble trouble() const { return trouble_; }
  const std::string& first_failure() const { return first_failure_; }

  // Records a failure of the running transaction and gives it back as a failure.
  Failure noted(const Failed& failed) {
    if (failed.trouble == Trouble::lost) broken_ = true;
    if (trouble_ == Trouble::none) {
      trouble_ = failed.trouble;
      first_failure_ = failed.text;
    } else if (failed.trouble == Trouble::lost) {
      trouble_ = Trouble::lost;
    }
    return fail(failed.text);
  }

 private:
  PGconn* pg_;
  bool broken_ = false;
  std::map<const char*, std::unique_ptr<PgStatement>> statements_;  // by the literal's address
  int named_ = 0;
  Trouble trouble_ = Trouble::none;
  std::string first_failure_;
};

Result<bool> PgStatement::step() {
  if (executed_) {
    if (row_ + 1 < rows_) {
      ++row_;
      return true;
    }
    row_ = rows_;
    return false;
  }
  PGconn* pg = connection_.pg();
  if (!prepared_) {
    // Types are left to the server, which infers each from where its parameter stands.
    PGresult* made = PQprepare(pg, name_.c_str(), sql_.c_str(), 0, nullptr);
    if (!succeeded(made)) {
      const Failed failed = classify(pg, made);
      PQclear(made);
      return connection_.noted(failed);
    }
    PQclear(made);
    prepared_ = true;
  }
  std::vector<const char*> values(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i) values[i] = values_[i] ? values_[i]->c_str() : nullptr;
  result_ = PQexecPrepared(pg, name_.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                           nullptr, 0);
  executed_ = true;
  if (!succeeded(result_)) {
    const Failed failed = classify(pg, result_);
    PQclear(result_);
    result_ = nullptr;
    return connection_.noted(failed);
  }
  rows_ = PQntuples(result_);
  const std::string_view tuples = PQcmdTuples(result_);
  std::from_chars(tuples.data(), tuples.data() + tuples.size(), changes_);
  row_ = 0;
  return rows_ > 0;
}

class PgTransaction final : public Transaction {
 public:
  explicit PgTransaction(Connection& connection) : connection_(connection) {}
  Engine engine() const override { return Engine::postgresql; }
  Statement& prepare(const char* sql) override { return connection_.statement(sql); }
  Result<void> lock(std::string_view key) override {
    return prepare("SELECT pg_advisory_xact_lock(hashtextextended(?1, 0))").bind(1, key).run();
  }

 private:
  Connection& connection_;
};

// statement: read work of one statement, run on its own without a transaction around it.
enum class Mode { read, statement, write };

class PostgresqlStorage final : public Storage {
 public:
  PostgresqlStorage(std::string conninfo, StorageSettings settings)
      : Storage(settings), conninfo_(std::move(conninfo)),
        capacity_(settings.connections > 0 ? settings.connections : 1) {}

  Engine engine() const override { return Engine::postgresql; }
  Result<void> read(const StorageWork& work) override { return run(Mode::read, work); }
  Result<void> read_statement(const StorageWork& work) override { return run(Mode::statement, work); }
  Result<void> write(const StorageWork& work) override { return run(Mode::write, work); }
  Result<void> check() override;

  // Connects the first connection and brings the schema up to date on it.
  Result<void> start() {
    TRY_ASSIGN(lease, acquire(Clock::now() + kConnectionWait));
    return migrate_postgresql(lease->pg());
  }

 private:
  // A pooled connection, given back when the lease ends.
  class Lease {
   public:
    Lease(PostgresqlStorage* storage, std::unique_ptr<Connection> connection)
        : storage_(storage), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (storage_ && connection_) storage_->give_back(std::move(connection_));
    }
    Connection* operator->() { return connection_.get(); }
    Connection& operator*() { return *connection_; }

   private:
    PostgresqlStorage* storage_;
    std::unique_ptr<Connection> connection_;
  };

  Result<std::unique_ptr<Connection>> connect() const {
    // Keywords after dbname (which expands the conninfo) override it; connect_timeout before
    // it is only a default.
    const char* keywords[] = {"connect_timeout", "dbname", "application_name", "client_encoding", nullptr};
    const char* values[] = {"5", conninfo_.c_str(), "tarnvelle-server", "UTF8", nullptr};
    PGconn* pg = PQconnectdbParams(keywords, values, 1);
    if (!pg) return fail(led_by(kDatabaseUnreachable, "out of memory"));
    auto connection = std::make_unique<Connection>(pg);
    TRY_VOID(connection->set_up());
    return connection;
  }

  Result<Lease> acquire(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [&] { return !idle_.empty() || open_ < capacity_; })) {
      return fail(led_by(kDatabaseBusy, "every connection to it is in use"));
    }
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(connection));
    }
    ++open_;
    lock.unlock();
    auto connection = connect();
    if (!connection) {
      lock.lock();
      --open_;
      freed_.notify_one();
      return connection.failure();
    }
    return Lease(this, std::move(connection).value());
  }

  void give_back(std::unique_ptr<Connection> connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(connection));
    freed_.notify_one();
  }

  Result<void> run(Mode mode, const StorageWork& work);
  Result<void> attempt(Connection& connection, Mode mode, const StorageWork& work, bool& again);

  const std::string conninfo_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

Result<void> PostgresqlStorage::attempt(Connection& connection, Mode mode, const StorageWork& work,
                                        bool& again) {
  again = false;
  // A server that cannot be reached fails the work at once (the service answers 503).
  if (connection.lost()) TRY_VOID(connection.reconnect());
  connection.begin_transaction();
  const bool own_transaction = mode != Mode::statement;
  if (own_transaction) {
    if (auto begun = connection.exec(mode == Mode::read ? kBeginRead : kBeginWrite); !begun) {
      again = connection.trouble() == Trouble::lost || connection.trouble() == Trouble::conflict;
      return begun;
    }
  }
  PgTransaction transaction(connection);
  const auto done = work(transaction);
  if (!done || connection.trouble() != Trouble::none) {
    const Trouble trouble = connection.trouble();
    // Work that went on past a failed statement still fails with the database's text.
    const std::string text = done ? connection.first_failure() : done.error();
    if (own_transaction && !connection.lost()) (void)connection.exec("ROLLBACK");
    connection.end_transaction();
    // A statement changed nothing, like a read: run it again after a lost connection.
    again = trouble == Trouble::lost || trouble == Trouble::conflict;
    return fail(text);
  }
  connection.end_transaction();
  if (!own_transaction) return {};
  if (auto committed = connection.commit(); !committed) {
    if (connection.trouble() == Trouble::lost) {
      // Reads changed nothing; a write's outcome is unknown, so running it again blindly
      // could save it twice.
      if (mode == Mode::read) {
        again = true;
        return committed;
      }
      return fail(led_by(kDatabaseUnreachable,
                         "the connection was lost while the change was being saved, so it may "
                         "or may not have been saved"));
    }
    again = connection.trouble() == Trouble::conflict;
    return committed;
  }
  return {};
}

Result<void> PostgresqlStorage::run(Mode mode, const StorageWork& work) {
  thread_local std::minstd_rand jitter(std::random_device{}());
  const auto deadline = Clock::now() + kRetryTime;
  auto backoff = kFirstBackoff;
  for (int attempt_number = 1;; ++attempt_number) {
    bool again = false;
    Result<void> outcome;
    {
      TRY_ASSIGN(lease, acquire(Clock::now() + kConnectionWait));
      outcome = attempt(*lease, mode, work, again);
    }
    if (outcome.ok() || !again || attempt_number >= kMostAttempts || Clock::now() + backoff > deadline) {
      return outcome;
    }
    // Spread apart the work that met one conflict, so that it does not meet it again.
    const auto spread = std::chrono::milliseconds(jitter() % (backoff.count() + 1));
    std::this_thread::sleep_for(backoff + spread);
    backoff *= 2;
  }
}

Result<void> PostgresqlStorage::check() {
  TRY_ASSIGN(lease, acquire(Clock::now() + std::chrono::seconds(1)));
  // An idle connection may have been dropped since its last use: one new try.
  for (int tries = 0; tries < 2; ++tries) {
    if (lease->lost()) TRY_VOID(lease->reconnect());
    auto answered = lease->exec("SELECT 1");
    if (answered || !lease->lost()) return answered;
  }
  return fail(led_by(kDatabaseUnreachable, "the connection was lost"));
}

Result<void> refuse_password(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    std::string text = "The database address could not be read";
    if (error) {
      text += ": " + trimmed(error);
      PQfreemem(error);
    }
    return fail(text + ".");
  }
  bool has_password = false;
  for (const PQconninfoOption* option = options; option->keyword; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val && *option->val) has_password = true;
  }
  PQconninfoFree(options);
  if (has_password) {
    return fail("Give the database password through PGPASSWORD or ~/.pgpass, not on the command line.");
  }
  return {};
}

}  // namespace

std::string postgresql_placeholders(std::string_view sql) { return rewrite_placeholders(sql).sql; }

Result<std::unique_ptr<Storage>> open_postgresql_storage(const std::string& conninfo,
                                                         StorageSettings settings) {
  TRY_VOID(refuse_password(conninfo));
  auto storage = std::make_unique<PostgresqlStorage>(conninfo, settings);
  TRY_VOID(storage->start());
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace tarnvelle::server
