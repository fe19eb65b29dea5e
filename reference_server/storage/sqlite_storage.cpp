// The SQLite engine. Connections are lent from a small pool: a read runs in its own BEGIN …
// COMMIT beside any others, a write in BEGIN IMMEDIATE … COMMIT. Writers of this process
// take turns on a mutex of their own (SQLite lets one write at a time anyway); while
// another process holds the write lock, a writer waits for it without that mutex, and only a
// few wait at once: the rest are told busy at once. The write-ahead log is copied back into
// the database file by a thread of the storage's own, so that no request waits for that copy
// and its flush to disk.
#include "reference_server/storage/sqlite_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "reference_server/storage/sqlite_connection.h"
#include "reference_server/storage/sqlite_schema.h"

namespace tarnvelle::server {

namespace {

constexpr std::chrono::milliseconds kWriteWait{5000};
constexpr std::chrono::milliseconds kShortWriteWait{200};
constexpr int kMostWaitingWriters = 2;
constexpr int kReadBusyMilliseconds = 5000;
// Request connections leave the log's copy into the database file to the checkpointer.
constexpr const char* kNoCheckpointOnCommit = "PRAGMA wal_autocheckpoint=0";

class SqliteTransaction final : public Transaction {
 public:
  explicit SqliteTransaction(SqliteConnection& connection) : connection_(connection) {}
  Engine engine() const override { return Engine::sqlite; }
  Statement& prepare(const char* sql) override { return connection_.prepare(sql); }
  // The write lock already keeps every writer, of any process, apart.
  Result<void> lock(std::string_view) override { return {}; }

 private:
  SqliteConnection& connection_;
};

// Which file a path named when it was opened, so that a file removed or replaced under a
// running service is noticed.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// Copies the write-ahead log into the database file off the request threads: a few times
// a second after writes, without blocking readers or writers (a passive checkpoint). The
// connections that serve requests never do it themselves.
class Checkpointer {
 public:
  explicit Checkpointer(std::unique_ptr<SqliteConnection> connection)
      : connection_(std::move(connection)), thread_([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void written() { written_.store(true, std::memory_order_relaxed); }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, kCheckpointPause, [&] { return stopping_; });
      if (written_.exchange(false, std::memory_order_relaxed)) {
        lock.unlock();
        // A failure (a full disk, a file gone) leaves the log as it is; the next try follows.
        (void)connection_->exec("PRAGMA wal_checkpoint(PASSIVE)");
        lock.lock();
      }
    }
  }

  static constexpr std::chrono::milliseconds kCheckpointPause{250};
  std::unique_ptr<SqliteConnection> connection_;
  std::atomic<bool> written_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(std::string path, StorageSettings settings, FileIdentity identity,
                std::unique_ptr<SqliteConnection> first, std::unique_ptr<SqliteConnection> checkpointing)
      : Storage(settings), path_(std::move(path)), identity_(identity),
        most_connections_(std::max<std::size_t>(1, settings.connections)),
        checkpointer_(std::move(checkpointing)) {
    idle_.push_back(std::move(first));
    opened_ = 1;
  }

  Engine engine() const override { return Engine::sqlite; }

  Result<void> read(const StorageWork& work) override {
    TRY_ASSIGN(lease, borrow());
    SqliteConnection& connection = *lease.connection;
    TRY_VOID(connection.exec("BEGIN"));
    SqliteTransaction transaction(connection);
    auto done = work(transaction);
    connection.reset_statements();
    auto ended = connection.exec(done ? "COMMIT" : "ROLLBACK");
    if (!done) return done;
    return ended;
  }

  Result<void> write(const StorageWork& work) override {
    TRY_ASSIGN(lease, borrow());
    SqliteConnection& connection = *lease.connection;
    std::unique_lock<std::mutex> turn(write_mutex_, std::defer_lock);
    TRY_VOID(begin_write(connection, turn));
    SqliteTransaction transaction(connection);
    auto done = work(transaction);
    connection.reset_statements();
    if (done) done = connection.exec("COMMIT");
    if (!done) (void)connection.exec("ROLLBACK");
    else checkpointer_.written();
    return done;
  }

  Result<void> check() override {
    if (identity_of(path_) != identity_) {
      return fail(std::string(kDatabaseUnreachable) + ": the database file " + path_ +
                  " is gone or was replaced");
    }
    return read([](Transaction& tx) -> Result<void> {
      return tx.prepare("SELECT count(*) FROM sqlite_schema").run();
    });
  }

 private:
  // A connection lent for one piece of work, given back when the lease ends.
  struct Lease {
    SqliteStorage* owner = nullptr;
    std::unique_ptr<SqliteConnection> connection;
    Lease(SqliteStorage* storage, std::unique_ptr<SqliteConnection> lent)
        : owner(storage), connection(std::move(lent)) {}
    Lease(Lease&& other) noexcept : owner(other.owner), connection(std::move(other.connection)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (connection) owner->give_back(std::move(connection));
    }
  };

  Result<Lease> borrow() {
    std::unique_lock<std::mutex> lock(pool_mutex_);
    pool_free_.wait(lock, [&] { return !idle_.empty() || opened_ < most_connections_; });
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(connection));
    }
    ++opened_;
    lock.unlock();
    auto opened = SqliteConnection::open(path_, false);
    if (!opened) {
      lock.lock();
      --opened_;
      pool_free_.notify_one();
      return fail(opened.error());
    }
    (*opened)->set_busy_wait(kReadBusyMilliseconds);
    TRY_VOID((*opened)->exec(kNoCheckpointOnCommit));
    return Lease(this, std::move(*opened));
  }

  void give_back(std::unique_ptr<SqliteConnection> connection) {
    {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      idle_.push_back(std::move(connection));
    }
    pool_free_.notify_one();
  }

  // BEGIN IMMEDIATE without SQLite's busy wait: false when another process holds the
  // write lock.
  static Result<bool> try_begin_immediate(SqliteConnection& connection) {
    connection.set_busy_wait(0);
    auto begun = connection.exec("BEGIN IMMEDIATE");
    connection.set_busy_wait(kReadBusyMilliseconds);
    if (begun) return true;
    if (begun.error().rfind(kDatabaseBusy, 0) == 0) return false;
    return fail(begun.error());
  }

  // Takes this process's writers' turn and the database's write lock, holding `turn` on
  // success.
  Result<void> begin_write(SqliteConnection& connection, std::unique_lock<std::mutex>& turn) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    turn.lock();
    TRY_ASSIGN(begun, try_begin_immediate(connection));
    if (begun) return {};
    // Another process writes: wait for it with the turn let go, so that this process's
    // other work carries on. Another instance's write is over in moments, so a short wait
    // is everyone's; past it only a few requests wait on, the rest are told busy at once.
    turn.unlock();
    bool counted = false;
    std::chrono::milliseconds pause(1);
    for (;;) {
      const auto waited = Clock::now() - started;
      if (!counted && waited >= kShortWriteWait) {
        if (waiting_writers_.fetch_add(1) >= kMostWaitingWriters) {
          --waiting_writers_;
          return fail(std::string(kDatabaseBusy) + ": another program is writing to it");
        }
        counted = true;
      }
      if (waited >= kWriteWait) {
        if (counted) --waiting_writers_;
        return fail(std::string(kDatabaseBusy) + ": database is locked");
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, counted ? std::chrono::milliseconds(100) : std::chrono::milliseconds(8));
      turn.lock();
      auto tried = try_begin_immediate(connection);
      if (!tried || *tried) {
        if (counted) --waiting_writers_;
        if (!tried) {
          turn.unlock();
          return fail(tried.error());
        }
        return {};
      }
      turn.unlock();
    }
  }

  const std::string path_;
  const FileIdentity identity_;
  const std::size_t most_connections_;
  std::mutex pool_mutex_;
  std::condition_variable pool_free_;
  std::vector<std::unique_ptr<SqliteConnection>> idle_;
  std::size_t opened_ = 0;
  std::mutex write_mutex_;
  std::atomic<int> waiting_writers_{0};
  Checkpointer checkpointer_;
};

// The data folder and the file, owner-only: they hold sign-in secrets.
Result<void> create_private_file(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.has_parent_path()) {
    std::error_code error;
    const bool created = std::filesystem::create_directories(file.parent_path(), error);
    if (error) return fail("Cannot create the data folder: " + error.message());
    // A folder made here holds the database and the outbox: owner only.
    if (created) std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("Cannot open the database file.");
  ::close(fd);
  return {};
}

}  // namespace

Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& path, StorageSettings settings) {
  TRY_VOID(create_private_file(path));
  auto first = SqliteConnection::open(path, false);
  if (!first) return fail("Cannot open the database: " + first.error());
  TRY_VOID(migrate_sqlite(**first));
  TRY_VOID((*first)->exec(kNoCheckpointOnCommit));
  auto checkpointing = SqliteConnection::open(path, false);
  if (!checkpointing) return fail("Cannot open the database: " + checkpointing.error());
  const auto identity = identity_of(path);
  if (!identity) return fail("Cannot open the database file.");
  return std::unique_ptr<Storage>(
      new SqliteStorage(path, settings, *identity, std::move(*first), std::move(*checkpointing)));
}

}  // namespace tarnvelle::server
