#pragma once
// Rows of the service's database. Every function expects the caller to hold the database
// lock (a WriteTransaction for changes); values are bound, never spliced into SQL.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "reference_server/storage/database.h"

namespace tarnvelle::server::store {

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string name;
  std::string picture;
};

// The secret that keys the e-mail code hashes; made on first use and kept in the database.
Result<std::string> server_secret(Database& db);

Result<std::optional<User>> find_user(Database& db, const std::string& email);
Result<User> find_or_create_user(Database& db, const std::string& email, const std::string& name,
                                 std::int64_t now);

// Drops sign-in rows nobody can use any more (expired tokens, codes and states).
Result<void> purge_expired(Database& db, std::int64_t now);

Result<void> insert_token(Database& db, const std::string& token_hash, std::int64_t user_id,
                          std::int64_t now, std::int64_t expires_at);
Result<std::optional<User>> user_for_token(Database& db, const std::string& token_hash,
                                           std::int64_t now);
Result<void> delete_token(Database& db, const std::string& token_hash);

struct EmailCode {
  std::int64_t id = 0;
  std::string code_hash;
  std::string code_challenge;
  std::int64_t expires_at = 0;
  std::int64_t wrong_tries = 0;
};
// Sign-in messages sent, for the sending limits.
Result<void> record_mail(Database& db, const std::string& email, const std::string& client,
                         std::int64_t now);
// address_from_client: messages to one address asked for from one client.
enum class MailScope { address, address_from_client, client, overall };
// The send time of the `limit`-th newest message after `since` in the scope (the key is the
// address or the client, `client` the second key of address_from_client; unused for overall):
// nullopt while fewer were sent.
Result<std::optional<std::int64_t>> nth_newest_mail(Database& db, MailScope scope,
                                                    const std::string& key, std::int64_t limit,
                                                    std::int64_t since, const std::string& client = "");
// Stores a new code and retires every earlier unused code of the address.
Result<std::int64_t> insert_email_code(Database& db, const std::string& email,
                                       const std::string& code_hash, const std::string& challenge,
                                       std::int64_t now, std::int64_t expires_at);
// The newest unused code of the address.
Result<std::optional<EmailCode>> active_email_code(Database& db, const std::string& email);
Result<void> add_wrong_try(Database& db, std::int64_t code_id);
// Wrong tries at the codes of the address made after `since` (codes are kept a day).
Result<std::int64_t> wrong_tries_since(Database& db, const std::string& email, std::int64_t since);
// Marks the code and its verification link used.
Result<void> retire_email_code(Database& db, std::int64_t code_id);

struct SignInCode {
  std::string email;
  std::string name;
  std::string code_challenge;
  std::optional<std::int64_t> email_code_id;
  std::int64_t expires_at = 0;
};
Result<void> insert_sign_in_code(Database& db, const std::string& code_hash, const SignInCode& code);
// The unused code with this hash, without using it.
Result<std::optional<SignInCode>> find_sign_in_code(Database& db, const std::string& code_hash);
// Marks the code used and returns it, or nothing when unknown or already used.
Result<std::optional<SignInCode>> take_sign_in_code(Database& db, const std::string& code_hash);

Result<void> insert_browser_state(Database& db, const std::string& state_hash,
                                  const std::string& challenge, std::int64_t expires_at);
struct BrowserState {
  std::string code_challenge;
  std::int64_t expires_at = 0;
  bool used = false;
};
Result<std::optional<BrowserState>> find_browser_state(Database& db, const std::string& state_hash);
Result<bool> use_browser_state(Database& db, const std::string& state_hash);

struct StoredPortfolio {
  std::int64_t revision = 0;
  std::string payload;  // {"holdings":[...],"cash_balances":[...]}
};
Result<StoredPortfolio> load_portfolio(Database& db, std::int64_t user_id);
// Only the revision (0 when nothing was saved yet).
Result<std::int64_t> portfolio_revision(Database& db, std::int64_t user_id);
Result<void> write_portfolio(Database& db, std::int64_t user_id, std::int64_t revision,
                             const std::string& payload, std::int64_t now);

struct Snapshot {
  std::int64_t revision = 0;
  std::string day;
  std::string payload;
};
// One snapshot per user and day: a later revision of the same day replaces the earlier.
Result<void> put_snapshot(Database& db, std::int64_t user_id, const Snapshot& snapshot,
                          const std::string& source);
// Ascending by day.
Result<std::vector<Snapshot>> list_snapshots(Database& db, std::int64_t user_id);

struct Transaction {
  std::string id;
  std::string broker;
  std::string market;
  std::string code;
  std::string transaction_type;
  double quantity = 0;
  double price = 0;
  double commission = 0;
  std::string currency;
  std::string sector;
  std::string sub_sector;
  std::string traded_at;
  std::string trade_day;
  std::string reason;
  std::int64_t created_at = 0;
};
Result<void> insert_transaction(Database& db, std::int64_t user_id, const Transaction& row);
// Newest trade first.
Result<std::vector<Transaction>> list_transactions(Database& db, std::int64_t user_id);
struct TradeSummary {
  std::int64_t count = 0;
  std::optional<std::string> first_day;
};
Result<TradeSummary> trade_summary(Database& db, std::int64_t user_id);
Result<std::int64_t> count_transactions(Database& db, std::int64_t user_id);

struct Brokerage {
  std::string id;
  std::string name;
};
Result<std::vector<Brokerage>> list_own_brokerages(Database& db, std::int64_t user_id);
Result<std::int64_t> count_own_brokerages(Database& db, std::int64_t user_id);
// False when the user already has a brokerage with this key.
Result<bool> insert_brokerage(Database& db, std::int64_t user_id, const Brokerage& brokerage,
                              const std::string& name_key);

}  // namespace tarnvelle::server::store
