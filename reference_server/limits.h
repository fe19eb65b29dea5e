#pragma once
// How much one client or account may ask of the service. Each is a setting of
// tarnvelle-server; a request over a limit is refused with a text that names it.

#include <cstddef>
#include <cstdint>

namespace tarnvelle::server {

struct Limits {
  // Rows of one portfolio save.
  std::size_t holdings_per_save = 5000;
  std::size_t balances_per_save = 1000;
  // Rows one account keeps.
  std::int64_t transactions_per_account = 100000;
  std::int64_t brokerages_per_account = 200;
  // Sign-in messages (codes and links) in any hour.
  std::int64_t mails_per_address = 5;
  std::int64_t mails_per_client = 20;
  std::int64_t mails_overall = 500;
};

}  // namespace tarnvelle::server
