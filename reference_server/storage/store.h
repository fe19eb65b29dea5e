#pragma once
// Rows of the service's database, one copy of the SQL for every engine. Each function runs
// inside the caller's transaction (Storage::read, or Storage::write for changes); values are
// bound, never spliced into SQL. A read-decide-write that must hold across instances is
// either one statement (insert on conflict, update … returning) or done under a lock by key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "reference_server/storage/storage.h"

namespace tarnvelle::server::store {

struct User {
  std::int64_t id = 0;
  std::string email;
  std::string name;
  std::string picture;
};

// The secret that keys the e-mail code hashes, kept in the database: nothing before the
// first sign-in made one.
Result<std::optional<std::string>> find_server_secret(Transaction& tx);
// Keeps `candidate` as the secret unless one is there already, and gives the one kept.
Result<std::string> keep_server_secret(Transaction& tx, const std::string& candidate);

Result<std::optional<User>> find_user(Transaction& tx, const std::string& email);
Result<User> find_or_create_user(Transaction& tx, const std::string& email, const std::string& name,
                                 std::int64_t now);

// Drops sign-in rows nobody can use any more (expired tokens, codes and states).
Result<void> purge_expired(Transaction& tx, std::int64_t now);

Result<void> insert_token(Transaction& tx, const std::string& token_hash, std::int64_t user_id,
                          std::int64_t now, std::int64_t expires_at);
Result<std::optional<User>> user_for_token(Transaction& tx, const std::string& token_hash,
                                           std::int64_t now);
Result<void> delete_token(Transaction& tx, const std::string& token_hash);

// The lock that keeps the sign-in counts of one address (messages sent, wrong codes) apart
// from other instances' reads and writes of them, and the one shared by every message sent
// (the per-client and overall counts). Taken in this order.
Result<void> lock_address(Transaction& tx, const std::string& email);
Result<void> lock_mail_sends(Transaction& tx);

struct EmailCode {
  std::int64_t id = 0;
  std::string code_hash;
  std::string code_challenge;
  std::int64_t expires_at = 0;
  std::int64_t wrong_tries = 0;
};
// Sign-in messages sent, for the sending limits.
Result<void> record_mail(Transaction& tx, const std::string& email, const std::string& client,
                         std::int64_t now);
// address_from_client: messages to one address asked for from one client.
enum class MailScope { address, address_from_client, client, overall };
// The send time of the `limit`-th newest message after `since` in the scope (the key is the
// address or the client, `client` the second key of address_from_client; unused for overall):
// nullopt while fewer were sent.
Result<std::optional<std::int64_t>> nth_newest_mail(Transaction& tx, MailScope scope,
                                                    const std::string& key, std::int64_t limit,
                                                    std::int64_t since, const std::string& client = "");
// Stores a new code and retires every earlier unused code of the address.
Result<std::int64_t> insert_email_code(Transaction& tx, const std::string& email,
                                       const std::string& code_hash, const std::string& challenge,
                                       std::int64_t now, std::int64_t expires_at);
// The newest unused code of the address.
Result<std::optional<EmailCode>> active_email_code(Transaction& tx, const std::string& email);
Result<void> add_wrong_try(Transaction& tx, std::int64_t code_id);
// Wrong tries at the codes of the address made after `since` (codes are kept a day).
Result<std::int64_t> wrong_tries_since(Transaction& tx, const std::string& email, std::int64_t since);
// Marks the code and its verification link used.
Result<void> retire_email_code(Transaction& tx, std::int64_t code_id);

struct SignInCode {
  std::string email;
  std::string name;
  std::string code_challenge;
  std::optional<std::int64_t> email_code_id;
  std::int64_t expires_at = 0;
};
Result<void> insert_sign_in_code(Transaction& tx, const std::string& code_hash, const SignInCode& code);
// The unused code with this hash, without using it.
Result<std::optional<SignInCode>> find_sign_in_code(Transaction& tx, const std::string& code_hash);
// Marks the code used and returns it, or nothing when unknown or already used: one
// statement, so a code is taken once however many instances are asked at the same time.
Result<std::optional<SignInCode>> take_sign_in_code(Transaction& tx, const std::string& code_hash);

Result<void> insert_browser_state(Transaction& tx, const std::string& state_hash,
                                  const std::string& challenge, std::int64_t expires_at);
struct BrowserState {
  std::string code_challenge;
  std::int64_t expires_at = 0;
  bool used = false;
};
Result<std::optional<BrowserState>> find_browser_state(Transaction& tx, const std::string& state_hash);
// Marks the unused state used and returns it; nothing when unknown or already used.
Result<std::optional<BrowserState>> take_browser_state(Transaction& tx, const std::string& state_hash);

struct StoredPortfolio {
  std::int64_t revision = 0;
  std::string payload;  // {"holdings":[...],"cash_balances":[...]}
};
Result<StoredPortfolio> load_portfolio(Transaction& tx, std::int64_t user_id);
// Only the revision (0 when nothing was saved yet).
Result<std::int64_t> portfolio_revision(Transaction& tx, std::int64_t user_id);

// The lock under which a portfolio is read, changed and stored again (a trade's effect),
// so that no other instance's save or trade comes between.
Result<void> lock_portfolio(Transaction& tx, std::int64_t user_id);

// A whole portfolio to store as the next revision.
struct NewRevision {
  std::string payload;  // {"holdings":[...],"cash_balances":[...]}
  std::int64_t holdings = 0;
  std::int64_t balances = 0;
  std::int64_t saved_at = 0;
  std::string day;     // the day of its snapshot
  std::string source;  // what made it, kept with the snapshot
};
// Claims the next revision in one statement (two instances never get the same one), keeps
// the portfolio under it with the day's snapshot, and forgets the revisions beyond the
// newest `kept`. Gives the revision.
Result<std::int64_t> store_revision(Transaction& tx, std::int64_t user_id, const NewRevision& portfolio,
                                    std::size_t kept);
// The first portfolio of an account with a revision of the caller's choosing (the demo
// account's, whose snapshots come before it): false when the account has one already.
Result<bool> store_first_revision(Transaction& tx, std::int64_t user_id, std::int64_t revision,
                                  const NewRevision& portfolio);

struct KeptRevision {
  std::int64_t revision = 0;
  std::int64_t saved_at = 0;
  std::int64_t holdings = 0;
  std::int64_t balances = 0;
  std::string payload;  // empty in lists
};
// Newest first, without their payloads.
Result<std::vector<KeptRevision>> list_revisions(Transaction& tx, std::int64_t user_id);
Result<std::optional<KeptRevision>> find_revision(Transaction& tx, std::int64_t user_id,
                                                  std::int64_t revision);

struct Snapshot {
  std::int64_t revision = 0;
  std::string day;
  std::string payload;
};
// One snapshot per user and day: a later revision of the same day replaces the earlier.
Result<void> put_snapshot(Transaction& tx, std::int64_t user_id, const Snapshot& snapshot,
                          const std::string& source);
// Ascending by day.
Result<std::vector<Snapshot>> list_snapshots(Transaction& tx, std::int64_t user_id);

struct Trade {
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
Result<void> insert_trade(Transaction& tx, std::int64_t user_id, const Trade& row);
// Newest trade first.
Result<std::vector<Trade>> list_trades(Transaction& tx, std::int64_t user_id);
struct TradeSummary {
  std::int64_t count = 0;
  std::optional<std::string> first_day;
};
Result<TradeSummary> trade_summary(Transaction& tx, std::int64_t user_id);
Result<std::int64_t> count_trades(Transaction& tx, std::int64_t user_id);

struct Brokerage {
  std::string id;
  std::string name;
};
// The lock under which an account's brokerages are counted and one is added.
Result<void> lock_brokerages(Transaction& tx, std::int64_t user_id);
Result<std::vector<Brokerage>> list_own_brokerages(Transaction& tx, std::int64_t user_id);
Result<std::int64_t> count_own_brokerages(Transaction& tx, std::int64_t user_id);
// False when the user already has a brokerage with this key.
Result<bool> insert_brokerage(Transaction& tx, std::int64_t user_id, const Brokerage& brokerage,
                              const std::string& name_key);

}  // namespace tarnvelle::server::store
