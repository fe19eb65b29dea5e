/*
 * Passes address lists to the page at once when the interface is ready; otherwise it keeps them
 * until page_loaded(true).
 */
#include "host/shell/deep_link_queue.h"

namespace tarnvelle {

void DeepLinkQueue::deliver(std::vector<std::string> addresses) {
  if (addresses.empty()) return;
  if (page_ready_) {
    emit_(addresses);
  } else {
    waiting_.push_back(std::move(addresses));
  }
}

void DeepLinkQueue::page_loaded(bool is_interface) {
  page_ready_ = is_interface;
  if (!page_ready_) return;
  std::vector<std::vector<std::string>> waiting;
  // Swapping empties the queue before emitting, so a second load shows nothing again.
  waiting.swap(waiting_);
  for (const auto& addresses : waiting) emit_(addresses);
}

}  // namespace tarnvelle
