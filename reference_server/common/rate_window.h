#pragma once
// Counts events per key (a client address, a pair of them) over a sliding window, in memory,
// to refuse the one that would pass a limit and say when the next may come. Keys whose
// events have all left the window are dropped as others are counted, so the map stays
// bounded by the keys active within one window.

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarnvelle::server {

// The part of a client address that names one client for the limits: an IPv4 address whole,
// an IPv6 address by its /64 network (one subscriber holds a whole /64).
inline std::string client_group(const std::string& address) {
  in6_addr v6{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return address.substr(address.rfind(':') + 1);
  for (int i = 8; i < 16; ++i) v6.s6_addr[i] = 0;
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

class RateWindow {
 public:
  explicit RateWindow(std::int64_t window_seconds) : window_(window_seconds) {}

  // Counts one event for `key` at `now` when fewer than `limit` fell within the window;
  // otherwise counts nothing and gives the seconds until one more would fit.
  std::optional<std::int64_t> take(const std::string& key, std::int64_t limit, std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    forget_old(now);
    if (limit <= 0) return window_;
    std::deque<std::int64_t>& times = events_[key];
    while (!times.empty() && times.front() <= now - window_) times.pop_front();
    if (static_cast<std::int64_t>(times.size()) >= limit) {
      return std::max<std::int64_t>(1, times.front() + window_ - now);
    }
    times.push_back(now);
    return std::nullopt;
  }

 private:
  // A sweep of the whole map now and then, about once per window's worth of calls.
  void forget_old(std::int64_t now) {
    if (++calls_ < 1024 && now - last_sweep_ < window_) return;
    calls_ = 0;
    last_sweep_ = now;
    for (auto it = events_.begin(); it != events_.end();) {
      if (it->second.empty() || it->second.back() <= now - window_) {
        it = events_.erase(it);
      } else {
        ++it;
      }
    }
  }

  const std::int64_t window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> events_;
  std::int64_t calls_ = 0;
  std::int64_t last_sweep_ = 0;
};

}  // namespace tarnvelle::server
