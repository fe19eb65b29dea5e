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
  // Holding and cash rows, over all its days, that one performance history may hold
  // (about 430 bytes each in the reply).
  std::size_t history_rows_per_reply = 100000;
  // Portfolio replies kept in memory for reads of unchanged portfolios, in bytes in all;
  // the least recently read go first.
  std::size_t reply_cache_bytes = 64 * 1024 * 1024;
  // Sign-in messages (codes and links) in any hour: to one address asked from one client
  // (so nobody else can use up an address's share), from one client, and in all.
  std::int64_t mails_per_address = 5;
  std::int64_t mails_per_client = 20;
  std::int64_t mails_overall = 500;
  // Wrong four-digit codes tried for one address in a day; then only the e-mailed link
  // signs that address in until the day is over.
  std::int64_t wrong_codes_per_address = 10;
  // Browser sign-ins started from one client address in any hour.
  std::int64_t browser_starts_per_client = 60;
};

}  // namespace tarnvelle::server
