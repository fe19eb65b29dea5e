#include "reference_server/storage/store.h"

#include "reference_server/common/crypto.h"

namespace tarnvelle::server::store {

Result<std::string> server_secret(Database& db) {
  {
    Statement read = db.prepare("SELECT value FROM settings WHERE name = 'code_secret'");
    TRY_ASSIGN(row, read.step());
    if (row) return read.text(0);
  }
  const std::string secret = hex(random_bytes(32));
  TRY_VOID(db.prepare("INSERT INTO settings(name, value) VALUES('code_secret', ?1)").bind(1, secret).run());
  return secret;
}

namespace {
User user_from(const Statement& row) {
  return User{row.integer(0), row.text(1), row.text(2), row.text(3)};
}
}  // namespace

Result<std::optional<User>> find_user(Database& db, const std::string& email) {
  Statement query = db.prepare("SELECT id, email, name, picture FROM users WHERE email = ?1");
  query.bind(1, email);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<User>{};
  return std::optional<User>{user_from(query)};
}

Result<User> find_or_create_user(Database& db, const std::string& email, const std::string& name,
                                 std::int64_t now) {
  TRY_ASSIGN(existing, find_user(db, email));
  if (existing) return *existing;
  TRY_VOID(db.prepare("INSERT INTO users(email, name, picture, created_at) VALUES(?1, ?2, '', ?3)")
               .bind(1, email).bind(2, name).bind(3, now).run());
  TRY_ASSIGN(created, find_user(db, email));
  if (!created) return fail("The account could not be created.");
  return *created;
}

Result<void> purge_expired(Database& db, std::int64_t now) {
  TRY_VOID(db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?1").bind(1, now).run());
  TRY_VOID(db.prepare("DELETE FROM sign_in_codes WHERE expires_at <= ?1").bind(1, now).run());
  TRY_VOID(db.prepare("DELETE FROM browser_states WHERE expires_at <= ?1").bind(1, now).run());
  // Sent messages stay a day: the hourly limits count them.
  TRY_VOID(db.prepare("DELETE FROM mail_sends WHERE sent_at <= ?1").bind(1, now - 86400).run());
  return db.prepare("DELETE FROM email_codes WHERE created_at <= ?1").bind(1, now - 86400).run();
}

Result<void> insert_token(Database& db, const std::string& token_hash, std::int64_t user_id,
                          std::int64_t now, std::int64_t expires_at) {
  return db.prepare("INSERT INTO access_tokens(token_hash, user_id, created_at, expires_at) "
                    "VALUES(?1, ?2, ?3, ?4)")
      .bind(1, token_hash).bind(2, user_id).bind(3, now).bind(4, expires_at).run();
}

Result<std::optional<User>> user_for_token(Database& db, const std::string& token_hash,
                                           std::int64_t now) {
  Statement query = db.prepare(
      "SELECT u.id, u.email, u.name, u.picture FROM access_tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ?1 AND t.expires_at > ?2");
  query.bind(1, token_hash).bind(2, now);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<User>{};
  return std::optional<User>{user_from(query)};
}

Result<void> delete_token(Database& db, const std::string& token_hash) {
  return db.prepare("DELETE FROM access_tokens WHERE token_hash = ?1").bind(1, token_hash).run();
}

Result<void> record_mail(Database& db, const std::string& email, const std::string& client,
                         std::int64_t now) {
  return db.prepare("INSERT INTO mail_sends(email, client, sent_at) VALUES(?1, ?2, ?3)")
      .bind(1, email).bind(2, client).bind(3, now).run();
}

Result<std::optional<std::int64_t>> nth_newest_mail(Database& db, MailScope scope,
                                                    const std::string& key, std::int64_t limit,
                                                    std::int64_t since, const std::string& client) {
  if (limit <= 0) return std::optional<std::int64_t>{since};
  const char* sql =
      scope == MailScope::address
          ? "SELECT sent_at FROM mail_sends WHERE email = ?1 AND sent_at > ?2 "
            "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3"
      : scope == MailScope::address_from_client
          ? "SELECT sent_at FROM mail_sends WHERE email = ?1 AND sent_at > ?2 AND client = ?4 "
            "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3"
      : scope == MailScope::client
          ? "SELECT sent_at FROM mail_sends WHERE client = ?1 AND sent_at > ?2 "
            "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3"
          : "SELECT sent_at FROM mail_sends WHERE ?1 = ?1 AND sent_at > ?2 "
            "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3";
  Statement query = db.prepare(sql);
  query.bind(1, key).bind(2, since).bind(3, limit - 1);
  if (scope == MailScope::address_from_client) query.bind(4, client);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{query.integer(0)};
}

Result<std::int64_t> insert_email_code(Database& db, const std::string& email,
                                       const std::string& code_hash, const std::string& challenge,
                                       std::int64_t now, std::int64_t expires_at) {
  TRY_VOID(db.prepare("UPDATE sign_in_codes SET used = 1 WHERE used = 0 AND email_code_id IN "
                      "(SELECT id FROM email_codes WHERE email = ?1 AND used = 0)")
               .bind(1, email).run());
  TRY_VOID(db.prepare("UPDATE email_codes SET used = 1 WHERE email = ?1 AND used = 0")
               .bind(1, email).run());
  TRY_VOID(db.prepare("INSERT INTO email_codes(email, code_hash, code_challenge, created_at, "
                      "expires_at) VALUES(?1, ?2, ?3, ?4, ?5)")
               .bind(1, email).bind(2, code_hash).bind(3, challenge).bind(4, now).bind(5, expires_at)
               .run());
  Statement id = db.prepare("SELECT last_insert_rowid()");
  TRY_ASSIGN(row, id.step());
  return row ? id.integer(0) : std::int64_t{0};
}

Result<std::optional<EmailCode>> active_email_code(Database& db, const std::string& email) {
  Statement query = db.prepare(
      "SELECT id, code_hash, code_challenge, expires_at, wrong_tries FROM email_codes "
      "WHERE email = ?1 AND used = 0 ORDER BY id DESC LIMIT 1");
  query.bind(1, email);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<EmailCode>{};
  return std::optional<EmailCode>{
      EmailCode{query.integer(0), query.text(1), query.text(2), query.integer(3), query.integer(4)}};
}

Result<void> add_wrong_try(Database& db, std::int64_t code_id) {
  return db.prepare("UPDATE email_codes SET wrong_tries = wrong_tries + 1 WHERE id = ?1")
      .bind(1, code_id).run();
}

Result<std::int64_t> wrong_tries_since(Database& db, const std::string& email, std::int64_t since) {
  Statement query = db.prepare(
      "SELECT COALESCE(SUM(wrong_tries), 0) FROM email_codes WHERE email = ?1 AND created_at > ?2");
  query.bind(1, email).bind(2, since);
  TRY_ASSIGN(row, query.step());
  return row ? query.integer(0) : std::int64_t{0};
}

Result<void> retire_email_code(Database& db, std::int64_t code_id) {
  TRY_VOID(db.prepare("UPDATE email_codes SET used = 1 WHERE id = ?1").bind(1, code_id).run());
  return db.prepare("UPDATE sign_in_codes SET used = 1 WHERE email_code_id = ?1").bind(1, code_id).run();
}

Result<void> insert_sign_in_code(Database& db, const std::string& code_hash, const SignInCode& code) {
  Statement insert = db.prepare(
      "INSERT INTO sign_in_codes(code_hash, email, name, code_challenge, email_code_id, expires_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bind(1, code_hash).bind(2, code.email).bind(3, code.name).bind(4, code.code_challenge)
      .bind(6, code.expires_at);
  if (code.email_code_id) insert.bind(5, *code.email_code_id);
  else insert.bind_null(5);
  return insert.run();
}

Result<std::optional<SignInCode>> find_sign_in_code(Database& db, const std::string& code_hash) {
  Statement query = db.prepare(
      "SELECT email, name, code_challenge, email_code_id, expires_at FROM sign_in_codes "
      "WHERE code_hash = ?1 AND used = 0");
  query.bind(1, code_hash);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<SignInCode>{};
  SignInCode code{query.text(0), query.text(1), query.text(2), std::nullopt, query.integer(4)};
  if (!query.is_null(3)) code.email_code_id = query.integer(3);
  return std::optional<SignInCode>{code};
}

Result<std::optional<SignInCode>> take_sign_in_code(Database& db, const std::string& code_hash) {
  TRY_ASSIGN(found, find_sign_in_code(db, code_hash));
  if (!found) return found;
  SignInCode code = std::move(*found);
  TRY_VOID(db.prepare("UPDATE sign_in_codes SET used = 1 WHERE code_hash = ?1").bind(1, code_hash).run());
  if (code.email_code_id) TRY_VOID(retire_email_code(db, *code.email_code_id));
  return std::optional<SignInCode>{std::move(code)};
}

Result<void> insert_browser_state(Database& db, const std::string& state_hash,
                                  const std::string& challenge, std::int64_t expires_at) {
  return db.prepare("INSERT INTO browser_states(state_hash, code_challenge, expires_at) "
                    "VALUES(?1, ?2, ?3)")
      .bind(1, state_hash).bind(2, challenge).bind(3, expires_at).run();
}

Result<std::optional<BrowserState>> find_browser_state(Database& db, const std::string& state_hash) {
  Statement query = db.prepare(
      "SELECT code_challenge, expires_at, used FROM browser_states WHERE state_hash = ?1");
  query.bind(1, state_hash);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<BrowserState>{};
  return std::optional<BrowserState>{
      BrowserState{query.text(0), query.integer(1), query.integer(2) != 0}};
}

Result<bool> use_browser_state(Database& db, const std::string& state_hash) {
  TRY_VOID(db.prepare("UPDATE browser_states SET used = 1 WHERE state_hash = ?1 AND used = 0")
               .bind(1, state_hash).run());
  return db.changes() == 1;
}

Result<StoredPortfolio> load_portfolio(Database& db, std::int64_t user_id) {
  Statement query = db.prepare("SELECT revision, payload FROM portfolios WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  if (!row) return StoredPortfolio{0, R"({"holdings":[],"cash_balances":[]})"};
  return StoredPortfolio{query.integer(0), query.text(1)};
}

Result<std::int64_t> portfolio_revision(Database& db, std::int64_t user_id) {
  Statement query = db.prepare("SELECT revision FROM portfolios WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  return row ? query.integer(0) : std::int64_t{0};
}

Result<void> write_portfolio(Database& db, std::int64_t user_id, std::int64_t revision,
                             const std::string& payload, std::int64_t now) {
  return db.prepare("INSERT INTO portfolios(user_id, revision, payload, updated_at) "
                    "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(user_id) DO UPDATE SET "
                    "revision = excluded.revision, payload = excluded.payload, "
                    "updated_at = excluded.updated_at")
      .bind(1, user_id).bind(2, revision).bind(3, payload).bind(4, now).run();
}

Result<void> put_snapshot(Database& db, std::int64_t user_id, const Snapshot& snapshot,
                          const std::string& source) {
  return db.prepare("INSERT INTO snapshots(user_id, day, revision, source, payload) "
                    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(user_id, day) DO UPDATE SET "
                    "revision = excluded.revision, source = excluded.source, "
                    "payload = excluded.payload WHERE excluded.revision >= snapshots.revision")
      .bind(1, user_id).bind(2, snapshot.day).bind(3, snapshot.revision).bind(4, source)
      .bind(5, snapshot.payload).run();
}

Result<std::vector<Snapshot>> list_snapshots(Database& db, std::int64_t user_id) {
  Statement query =
      db.prepare("SELECT revision, day, payload FROM snapshots WHERE user_id = ?1 ORDER BY day");
  query.bind(1, user_id);
  std::vector<Snapshot> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(Snapshot{query.integer(0), query.text(1), query.text(2)});
  }
  return out;
}

Result<void> insert_transaction(Database& db, std::int64_t user_id, const Transaction& t) {
  return db.prepare("INSERT INTO transactions(id, user_id, broker, market, code, transaction_type, "
                    "quantity, price, commission, currency, sector, sub_sector, traded_at, "
                    "trade_day, reason, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                    "?10, ?11, ?12, ?13, ?14, ?15, ?16)")
      .bind(1, t.id).bind(2, user_id).bind(3, t.broker).bind(4, t.market).bind(5, t.code)
      .bind(6, t.transaction_type).bind(7, t.quantity).bind(8, t.price).bind(9, t.commission)
      .bind(10, t.currency).bind(11, t.sector).bind(12, t.sub_sector).bind(13, t.traded_at)
      .bind(14, t.trade_day).bind(15, t.reason).bind(16, t.created_at).run();
}

Result<std::vector<Transaction>> list_transactions(Database& db, std::int64_t user_id) {
  Statement query = db.prepare(
      "SELECT id, broker, market, code, transaction_type, quantity, price, commission, currency, "
      "sector, sub_sector, traded_at, trade_day, reason, created_at FROM transactions "
      "WHERE user_id = ?1 ORDER BY trade_day DESC, traded_at DESC, rowid DESC");
  query.bind(1, user_id);
  std::vector<Transaction> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(Transaction{query.text(0), query.text(1), query.text(2), query.text(3),
                              query.text(4), query.number(5), query.number(6), query.number(7),
                              query.text(8), query.text(9), query.text(10), query.text(11),
                              query.text(12), query.text(13), query.integer(14)});
  }
  return out;
}

Result<TradeSummary> trade_summary(Database& db, std::int64_t user_id) {
  Statement query =
      db.prepare("SELECT count(*), min(trade_day) FROM transactions WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  TradeSummary summary;
  if (row) {
    summary.count = query.integer(0);
    if (!query.is_null(1)) summary.first_day = query.text(1);
  }
  return summary;
}

Result<std::int64_t> count_transactions(Database& db, std::int64_t user_id) {
  Statement query = db.prepare("SELECT count(*) FROM transactions WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  return row ? query.integer(0) : std::int64_t{0};
}

Result<std::int64_t> count_own_brokerages(Database& db, std::int64_t user_id) {
  Statement query = db.prepare("SELECT count(*) FROM brokerages WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  return row ? query.integer(0) : std::int64_t{0};
}

Result<std::vector<Brokerage>> list_own_brokerages(Database& db, std::int64_t user_id) {
  Statement query =
      db.prepare("SELECT id, name FROM brokerages WHERE user_id = ?1 ORDER BY rowid");
  query.bind(1, user_id);
  std::vector<Brokerage> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(Brokerage{query.text(0), query.text(1)});
  }
  return out;
}

Result<bool> insert_brokerage(Database& db, std::int64_t user_id, const Brokerage& brokerage,
                              const std::string& name_key) {
  Statement exists =
      db.prepare("SELECT 1 FROM brokerages WHERE user_id = ?1 AND name_key = ?2");
  exists.bind(1, user_id).bind(2, name_key);
  TRY_ASSIGN(found, exists.step());
  if (found) return false;
  TRY_VOID(db.prepare("INSERT INTO brokerages(id, user_id, name, name_key) VALUES(?1, ?2, ?3, ?4)")
               .bind(1, brokerage.id).bind(2, user_id).bind(3, brokerage.name).bind(4, name_key)
               .run());
  return true;
}

}  // namespace tarnvelle::server::store
