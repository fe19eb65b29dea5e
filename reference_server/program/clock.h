#pragma once
// The service's notion of "now". Production reads the system clock; tests and scripted
// runs set it so that expiry and daily history can be exercised without waiting.

#include <atomic>
#include <cstdint>
#include <string>

namespace tarnvelle::server {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_seconds() const = 0;  // Unix time, UTC
};

class SystemClock : public Clock {
 public:
  std::int64_t now_seconds() const override;
};

// A clock that stands still until moved.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t start) : now_(start) {}
  std::int64_t now_seconds() const override { return now_.load(); }
  void set(std::int64_t seconds) { now_.store(seconds); }
  void advance(std::int64_t seconds) { now_.fetch_add(seconds); }

 private:
  std::atomic<std::int64_t> now_;
};

// Reads the time from a file at every call: Unix seconds or YYYY-MM-DDTHH:MM:SSZ (or a
// bare day). When the file is missing or unreadable it falls back to the system clock.
class FileClock : public Clock {
 public:
  explicit FileClock(std::string path) : path_(std::move(path)) {}
  std::int64_t now_seconds() const override;

 private:
  std::string path_;
};

}  // namespace tarnvelle::server
