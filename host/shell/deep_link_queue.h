#pragma once
// The deep links on their way to the page: callback addresses from later starts reach the
// interface as one event per start, and those that arrive while the interface is still
// loading (or another page is shown) wait until the interface has loaded.

#include <functional>
#include <string>
#include <vector>

namespace tarnvelle {

class DeepLinkQueue {
 public:
  // Shows one list of addresses to the page (the platform's event dispatch).
  using Emit = std::function<void(const std::vector<std::string>& addresses)>;
  explicit DeepLinkQueue(Emit emit) : emit_(std::move(emit)) {}

  // Addresses of one start; an empty list is no event.
  void deliver(std::vector<std::string> addresses);
  // A new page starts loading: later addresses wait for it.
  void page_started() { page_ready_ = false; }
  // A page finished loading; `is_interface` when it is the embedded interface, which then
  // receives every waiting list in the order they came.
  void page_loaded(bool is_interface);

 private:
  Emit emit_;
  bool page_ready_ = false;
  std::vector<std::vector<std::string>> waiting_;
};

}  // namespace tarnvelle
