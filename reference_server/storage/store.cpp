/*
 * Implements the store's row functions as SQL run inside the caller's Transaction. Each function
 * prepares one statement, binds every value by position, steps it, and turns the row into a User,
 * EmailCode, SignInCode, portfolio, snapshot, trade or brokerage value. Sign-in rows are chained:
 * an e-mail code may back sign-in codes, and taking a sign-in code retires its e-mail code and
 * that code's other links. A portfolio save claims a revision on the portfolios row, then copies
 * the stored payload into portfolio_revisions and the day's snapshot. Choices that two requests
 * could race on are made inside one statement with ON CONFLICT or UPDATE … RETURNING, or under a
 * key given to tx.lock.
 */
#include "reference_server/storage/store.h"

namespace tarnvelle::server::store {

namespace {

// Column order is fixed as id, email, name, picture, so every SELECT or RETURNING feeding it
// (find_user, find_or_create_user, user_for_token) must list those columns in that order.
User user_from(const Statement& row) {
  return User{row.integer(0), row.text(1), row.text(2), row.text(3)};
}

// The single number the statement gives (a count or a sum), 0 without a row.
Result<std::int64_t> single_number(Statement& query) {
  // Steps only once, so a statement yielding several rows gives the first row's column 0.
  TRY_ASSIGN(row, query.step());
  return row ? query.integer(0) : std::int64_t{0};
}

// Insertion order: SQLite's rowid; PostgreSQL keeps it in an identity column.
bool on_sqlite(const Transaction& tx) { return tx.engine() == Engine::sqlite; }

}  // namespace

// A missing settings row gives an empty optional rather than an error, which keep_server_secret
// uses to tell that its store did not take.
Result<std::optional<std::string>> find_server_secret(Transaction& tx) {
  Statement& read = tx.prepare("SELECT value FROM settings WHERE name = 'code_secret'");
  TRY_ASSIGN(row, read.step());
  if (!row) return std::optional<std::string>{};
  return std::optional<std::string>{read.text(0)};
}

Result<std::string> keep_server_secret(Transaction& tx, const std::string& candidate) {
  // DO NOTHING leaves a stored secret untouched, so when two callers race with different
  // candidates both read back the one row that won, not their own candidate.
  TRY_VOID(tx.prepare("INSERT INTO settings(name, value) VALUES('code_secret', ?1) "
                      "ON CONFLICT(name) DO NOTHING")
               .bind(1, candidate).run());
  TRY_ASSIGN(kept, find_server_secret(tx));
  // A missing row right after the insert is reported as a failure rather than returned as an empty
  // secret.
  if (!kept) return fail("The sign-in secret could not be kept.");
  return *kept;
}

Result<std::optional<User>> find_user(Transaction& tx, const std::string& email) {
  Statement& query = tx.prepare("SELECT id, email, name, picture FROM users WHERE email = ?1");
  query.bind(1, email);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<User>{};
  return std::optional<User>{user_from(query)};
}

Result<User> find_or_create_user(Transaction& tx, const std::string& email, const std::string& name,
                                 std::int64_t now) {
  // RETURNING yields a row only when the insert happened; on a duplicate email DO NOTHING returns
  // none, and the existing account is read instead. A new account starts with an empty picture,
  // and a later call with another name leaves the stored name as it was.
  Statement& insert = tx.prepare(
      "INSERT INTO users(email, name, picture, created_at) VALUES(?1, ?2, '', ?3) "
      "ON CONFLICT(email) DO NOTHING RETURNING id, email, name, picture");
  insert.bind(1, email).bind(2, name).bind(3, now);
  TRY_ASSIGN(created, insert.step());
  if (created) return user_from(insert);
  TRY_ASSIGN(existing, find_user(tx, email));
  // If the conflicting row is gone by the time find_user runs, this becomes an error rather than a
  // second insert.
  if (!existing) return fail("The account could not be created.");
  return *existing;
}

// The <= test drops a token whose expires_at equals now, matching user_for_token, which accepts
// only expires_at > now.
Result<void> purge_expired(Transaction& tx, std::int64_t now) {
  TRY_VOID(tx.prepare("DELETE FROM access_tokens WHERE expires_at <= ?1").bind(1, now).run());
  TRY_VOID(tx.prepare("DELETE FROM sign_in_codes WHERE expires_at <= ?1").bind(1, now).run());
  TRY_VOID(tx.prepare("DELETE FROM browser_states WHERE expires_at <= ?1").bind(1, now).run());
  // Sent messages stay a day: the hourly limits count them.
  TRY_VOID(tx.prepare("DELETE FROM mail_sends WHERE sent_at <= ?1").bind(1, now - 86400).run());
  // E-mail codes are dropped by creation time, not expiry, and are kept 86400 seconds so
  // wrong_tries_since can still sum their tries. With now = 100000, every code created at or
  // before 13600 goes.
  return tx.prepare("DELETE FROM email_codes WHERE created_at <= ?1").bind(1, now - 86400).run();
}

Result<void> insert_token(Transaction& tx, const std::string& token_hash, std::int64_t user_id,
                          std::int64_t now, std::int64_t expires_at) {
  // Only the token's hash is stored; user_for_token and delete_token look rows up by the same
  // hash.
  return tx.prepare("INSERT INTO access_tokens(token_hash, user_id, created_at, expires_at) "
                    "VALUES(?1, ?2, ?3, ?4)")
      .bind(1, token_hash).bind(2, user_id).bind(3, now).bind(4, expires_at).run();
}

Result<std::optional<User>> user_for_token(Transaction& tx, const std::string& token_hash,
                                           std::int64_t now) {
  // The join drops tokens whose user row is missing, and the strict > refuses a token at the very
  // second it expires.
  Statement& query = tx.prepare(
      "SELECT u.id, u.email, u.name, u.picture FROM access_tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ?1 AND t.expires_at > ?2");
  query.bind(1, token_hash).bind(2, now);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<User>{};
  return std::optional<User>{user_from(query)};
}

Result<void> delete_token(Transaction& tx, const std::string& token_hash) {
  return tx.prepare("DELETE FROM access_tokens WHERE token_hash = ?1").bind(1, token_hash).run();
}

// The prefixes keep address, portfolio and brokerage locks apart, so a text that appears after two
// different prefixes still names two locks.
Result<void> lock_address(Transaction& tx, const std::string& email) { return tx.lock("address:" + email); }
Result<void> lock_mail_sends(Transaction& tx) { return tx.lock("mail-sends"); }

Result<void> record_mail(Transaction& tx, const std::string& email, const std::string& client,
                         std::int64_t now) {
  // One row per send. nth_newest_mail counts these rows, and purge_expired removes them a day
  // after sent_at.
  return tx.prepare("INSERT INTO mail_sends(email, client, sent_at) VALUES(?1, ?2, ?3)")
      .bind(1, email).bind(2, client).bind(3, now).run();
}

// Ordering newest first and skipping limit - 1 rows picks the limit-th newest send after since.
// With limit 3 and sends at 50, 40, 30 and 20, it skips two rows and gives 30; with only two sends
// it gives nullopt.
Result<std::optional<std::int64_t>> nth_newest_mail(Transaction& tx, MailScope scope,
                                                    const std::string& key, std::int64_t limit,
                                                    std::int64_t since, const std::string& client) {
  // A limit of 0 or less returns since itself without querying, so OFFSET never goes negative and
  // the answer is never nullopt.
  if (limit <= 0) return std::optional<std::int64_t>{since};
  // Each scope numbers only the values it uses: a PostgreSQL parameter needs a use to have a type.
  Statement* query = nullptr;
  switch (scope) {
    case MailScope::address:
      query = &tx.prepare("SELECT sent_at FROM mail_sends WHERE email = ?1 AND sent_at > ?2 "
                          "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3");
      query->bind(1, key).bind(2, since).bind(3, limit - 1);
      break;
    case MailScope::address_from_client:
      // ?4 is added after ?3, so the three positions shared with the address case keep their
      // meaning and only the client is new.
      query = &tx.prepare("SELECT sent_at FROM mail_sends WHERE email = ?1 AND sent_at > ?2 "
                          "AND client = ?4 ORDER BY sent_at DESC LIMIT 1 OFFSET ?3");
      query->bind(1, key).bind(2, since).bind(3, limit - 1).bind(4, client);
      break;
    case MailScope::client:
      query = &tx.prepare("SELECT sent_at FROM mail_sends WHERE client = ?1 AND sent_at > ?2 "
                          "ORDER BY sent_at DESC LIMIT 1 OFFSET ?3");
      query->bind(1, key).bind(2, since).bind(3, limit - 1);
      break;
    case MailScope::overall:
      // No key is used, so since and the offset take positions 1 and 2; key and client are
      // ignored.
      query = &tx.prepare("SELECT sent_at FROM mail_sends WHERE sent_at > ?1 "
                          "ORDER BY sent_at DESC LIMIT 1 OFFSET ?2");
      query->bind(1, since).bind(2, limit - 1);
      break;
  }
  TRY_ASSIGN(row, query->step());
  // No row means fewer than limit sends after since in this scope.
  if (!row) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{query->integer(0)};
}

Result<std::int64_t> insert_email_code(Transaction& tx, const std::string& email,
                                       const std::string& code_hash, const std::string& challenge,
                                       std::int64_t now, std::int64_t expires_at) {
  // The order of the two updates matters. Linked sign-in codes are retired first because the
  // subquery selects only e-mail codes still at used = 0; running the second update first would
  // leave those links open.
  TRY_VOID(tx.prepare("UPDATE sign_in_codes SET used = 1 WHERE used = 0 AND email_code_id IN "
                      "(SELECT id FROM email_codes WHERE email = ?1 AND used = 0)")
               .bind(1, email).run());
  TRY_VOID(tx.prepare("UPDATE email_codes SET used = 1 WHERE email = ?1 AND used = 0")
               .bind(1, email).run());
  // RETURNING id hands the new row's id back through single_number, the value a SignInCode can
  // carry as email_code_id.
  Statement& insert = tx.prepare(
      "INSERT INTO email_codes(email, code_hash, code_challenge, created_at, expires_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
  insert.bind(1, email).bind(2, code_hash).bind(3, challenge).bind(4, now).bind(5, expires_at);
  return single_number(insert);
}

Result<std::optional<EmailCode>> active_email_code(Transaction& tx, const std::string& email) {
  // Among the address's unused codes, the highest id is taken as the newest.
  Statement& query = tx.prepare(
      "SELECT id, code_hash, code_challenge, expires_at, wrong_tries FROM email_codes "
      "WHERE email = ?1 AND used = 0 ORDER BY id DESC LIMIT 1");
  query.bind(1, email);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<EmailCode>{};
  return std::optional<EmailCode>{
      EmailCode{query.integer(0), query.text(1), query.text(2), query.integer(3), query.integer(4)}};
}

Result<void> add_wrong_try(Transaction& tx, std::int64_t code_id) {
  // The increment happens in SQL rather than by writing back a value read earlier, so two tries at
  // once both count.
  return tx.prepare("UPDATE email_codes SET wrong_tries = wrong_tries + 1 WHERE id = ?1")
      .bind(1, code_id).run();
}

Result<std::int64_t> wrong_tries_since(Transaction& tx, const std::string& email, std::int64_t since) {
  // Sums over every code of the address created after since, used or not, so issuing or retiring a
  // code does not reset the count. COALESCE turns the NULL that SUM gives over no rows into 0.
  Statement& query = tx.prepare(
      "SELECT COALESCE(SUM(wrong_tries), 0) FROM email_codes WHERE email = ?1 AND created_at > ?2");
  query.bind(1, email).bind(2, since);
  return single_number(query);
}

Result<void> retire_email_code(Transaction& tx, std::int64_t code_id) {
  // Marks the e-mail code and every sign-in code linked to it, so a link issued from that code
  // stops working once the code is used.
  TRY_VOID(tx.prepare("UPDATE email_codes SET used = 1 WHERE id = ?1").bind(1, code_id).run());
  return tx.prepare("UPDATE sign_in_codes SET used = 1 WHERE email_code_id = ?1").bind(1, code_id).run();
}

Result<void> insert_sign_in_code(Transaction& tx, const std::string& code_hash, const SignInCode& code) {
  Statement& insert = tx.prepare(
      "INSERT INTO sign_in_codes(code_hash, email, name, code_challenge, email_code_id, expires_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  // Position 5 is left out of this chain and bound below as either the id or SQL NULL.
  insert.bind(1, code_hash).bind(2, code.email).bind(3, code.name).bind(4, code.code_challenge)
      .bind(6, code.expires_at);
  if (code.email_code_id) insert.bind(5, *code.email_code_id);
  else insert.bind_null(5);
  return insert.run();
}

namespace {
// Reads email, name, code_challenge, email_code_id, expires_at.
SignInCode sign_in_code_from(const Statement& row) {
  // email_code_id starts empty and is set only when column 3 is not NULL, so a missing link stays
  // distinct from any id.
  SignInCode code{row.text(0), row.text(1), row.text(2), std::nullopt, row.integer(4)};
  if (!row.is_null(3)) code.email_code_id = row.integer(3);
  return code;
}
}  // namespace

Result<std::optional<SignInCode>> find_sign_in_code(Transaction& tx, const std::string& code_hash) {
  // Only unused codes match. expires_at is returned, not checked, and is left for the caller to
  // compare.
  Statement& query = tx.prepare(
      "SELECT email, name, code_challenge, email_code_id, expires_at FROM sign_in_codes "
      "WHERE code_hash = ?1 AND used = 0");
  query.bind(1, code_hash);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<SignInCode>{};
  return std::optional<SignInCode>{sign_in_code_from(query)};
}

Result<std::optional<SignInCode>> take_sign_in_code(Transaction& tx, const std::string& code_hash) {
  // The used = 0 test and the set happen in one UPDATE, so only one concurrent caller gets the
  // RETURNING row. expires_at is returned unchecked.
  Statement& take = tx.prepare(
      "UPDATE sign_in_codes SET used = 1 WHERE code_hash = ?1 AND used = 0 "
      "RETURNING email, name, code_challenge, email_code_id, expires_at");
  take.bind(1, code_hash);
  TRY_ASSIGN(row, take.step());
  if (!row) return std::optional<SignInCode>{};
  SignInCode code = sign_in_code_from(take);
  // Taking the code also retires its e-mail code and, through retire_email_code, every other
  // sign-in code issued from it.
  if (code.email_code_id) TRY_VOID(retire_email_code(tx, *code.email_code_id));
  return std::optional<SignInCode>{std::move(code)};
}

Result<void> insert_browser_state(Transaction& tx, const std::string& state_hash,
                                  const std::string& challenge, std::int64_t expires_at) {
  return tx.prepare("INSERT INTO browser_states(state_hash, code_challenge, expires_at) "
                    "VALUES(?1, ?2, ?3)")
      .bind(1, state_hash).bind(2, challenge).bind(3, expires_at).run();
}

Result<std::optional<BrowserState>> find_browser_state(Transaction& tx, const std::string& state_hash) {
  // Unlike find_sign_in_code, a used state is still found, with used set to true.
  Statement& query = tx.prepare(
      "SELECT code_challenge, expires_at, used FROM browser_states WHERE state_hash = ?1");
  query.bind(1, state_hash);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<BrowserState>{};
  return std::optional<BrowserState>{
      BrowserState{query.text(0), query.integer(1), query.integer(2) != 0}};
}

Result<std::optional<BrowserState>> take_browser_state(Transaction& tx, const std::string& state_hash) {
  Statement& take = tx.prepare(
      "UPDATE browser_states SET used = 1 WHERE state_hash = ?1 AND used = 0 "
      "RETURNING code_challenge, expires_at");
  take.bind(1, state_hash);
  TRY_ASSIGN(row, take.step());
  if (!row) return std::optional<BrowserState>{};
  // used is true because this statement has just marked the row.
  return std::optional<BrowserState>{BrowserState{take.text(0), take.integer(1), true}};
}

Result<StoredPortfolio> load_portfolio(Transaction& tx, std::int64_t user_id) {
  Statement& query = tx.prepare("SELECT revision, payload FROM portfolios WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  // An account that never saved gets revision 0 and an empty portfolio document, so callers need
  // no separate missing case.
  if (!row) return StoredPortfolio{0, R"({"holdings":[],"cash_balances":[]})"};
  return StoredPortfolio{query.integer(0), query.text(1)};
}

Result<std::int64_t> portfolio_revision(Transaction& tx, std::int64_t user_id) {
  Statement& query = tx.prepare("SELECT revision FROM portfolios WHERE user_id = ?1");
  query.bind(1, user_id);
  // Gives 0 when there is no row, the same revision load_portfolio reports for a missing
  // portfolio.
  return single_number(query);
}

Result<void> lock_portfolio(Transaction& tx, std::int64_t user_id) {
  return tx.lock("portfolio:" + std::to_string(user_id));
}

namespace {
// Keeps the revision and forgets those beyond the newest `kept`.
Result<void> keep_revision(Transaction& tx, std::int64_t user_id, std::int64_t revision,
                           const NewRevision& portfolio, std::size_t kept) {
  // An existing row at this revision is overwritten, not rejected. With kept 3 and revision 10,
  // revisions 7 and below are deleted, leaving 8, 9 and 10; kept 0 skips the delete.
  TRY_VOID(tx.prepare("INSERT INTO portfolio_revisions(user_id, revision, saved_at, holdings, "
                      "balances, payload) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                      "ON CONFLICT(user_id, revision) DO UPDATE SET saved_at = excluded.saved_at, "
                      "holdings = excluded.holdings, balances = excluded.balances, "
                      "payload = excluded.payload")
               .bind(1, user_id).bind(2, revision).bind(3, portfolio.saved_at)
               .bind(4, portfolio.holdings).bind(5, portfolio.balances).bind(6, portfolio.payload)
               .run());
  if (kept == 0) return {};
  return tx.prepare("DELETE FROM portfolio_revisions WHERE user_id = ?1 AND revision <= ?2")
      .bind(1, user_id).bind(2, revision - static_cast<std::int64_t>(kept)).run();
}
}  // namespace

Result<std::int64_t> store_revision(Transaction& tx, std::int64_t user_id, const NewRevision& portfolio,
                                    std::size_t kept) {
  // The upsert inserts revision 1 or adds one to the stored revision in a single statement, so two
  // saves read no shared old value and get distinct numbers such as 5 and 6.
  Statement& claim = tx.prepare(
      "INSERT INTO portfolios(user_id, revision, payload, updated_at) VALUES(?1, 1, ?2, ?3) "
      "ON CONFLICT(user_id) DO UPDATE SET revision = portfolios.revision + 1, "
      "payload = excluded.payload, updated_at = excluded.updated_at RETURNING revision");
  claim.bind(1, user_id).bind(2, portfolio.payload).bind(3, portfolio.saved_at);
  TRY_ASSIGN(row, claim.step());
  // An upsert with RETURNING yields a row whichever branch it took, so having none is treated as a
  // failure.
  if (!row) return fail("The portfolio could not be stored.");
  // In the copies below, every bound value is cast to a fixed type; only the payload is read from
  // the portfolios row.
  const std::int64_t revision = claim.integer(0);
  // The kept revision and the day's snapshot copy the payload the claim just stored, so a
  // save sends its few hundred KB to the database once, not three times.
  TRY_VOID(tx.prepare("INSERT INTO portfolio_revisions(user_id, revision, saved_at, holdings, "
                      "balances, payload) SELECT CAST(?1 AS BIGINT), CAST(?2 AS BIGINT), "
                      "CAST(?3 AS BIGINT), CAST(?4 AS BIGINT), CAST(?5 AS BIGINT), payload "
                      "FROM portfolios WHERE user_id = ?1 "
                      "ON CONFLICT(user_id, revision) DO UPDATE SET saved_at = excluded.saved_at, "
                      "holdings = excluded.holdings, balances = excluded.balances, "
                      "payload = excluded.payload")
               .bind(1, user_id).bind(2, revision).bind(3, portfolio.saved_at)
               .bind(4, portfolio.holdings).bind(5, portfolio.balances).run());
  // Same pruning as keep_revision: revision 12 with kept 5 deletes 7 and below, leaving five rows.
  if (kept > 0) {
    TRY_VOID(tx.prepare("DELETE FROM portfolio_revisions WHERE user_id = ?1 AND revision <= ?2")
                 .bind(1, user_id).bind(2, revision - static_cast<std::int64_t>(kept)).run());
  }
  // The WHERE on the update keeps a stored snapshot whose revision is higher, so an older revision
  // arriving late for the same day does not replace it, while an equal or newer one does.
  TRY_VOID(tx.prepare("INSERT INTO snapshots(user_id, day, revision, source, payload) "
                      "SELECT CAST(?1 AS BIGINT), CAST(?2 AS TEXT), CAST(?3 AS BIGINT), "
                      "CAST(?4 AS TEXT), payload FROM portfolios WHERE user_id = ?1 "
                      "ON CONFLICT(user_id, day) DO UPDATE SET revision = excluded.revision, "
                      "source = excluded.source, payload = excluded.payload "
                      "WHERE excluded.revision >= snapshots.revision")
               .bind(1, user_id).bind(2, portfolio.day).bind(3, revision).bind(4, portfolio.source)
               .run());
  return revision;
}

Result<bool> store_first_revision(Transaction& tx, std::int64_t user_id, std::int64_t revision,
                                  const NewRevision& portfolio) {
  // If the account already has a portfolio, DO NOTHING makes RETURNING empty and nothing else is
  // written. Otherwise the chosen revision, not 1, becomes the number store_revision adds one to
  // next time.
  Statement& insert = tx.prepare(
      "INSERT INTO portfolios(user_id, revision, payload, updated_at) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(user_id) DO NOTHING RETURNING revision");
  insert.bind(1, user_id).bind(2, revision).bind(3, portfolio.payload).bind(4, portfolio.saved_at);
  TRY_ASSIGN(row, insert.step());
  if (!row) return false;
  // kept 0 prunes nothing. Unlike store_revision, the payload is bound again here rather than
  // copied from portfolios.
  TRY_VOID(keep_revision(tx, user_id, revision, portfolio, 0));
  TRY_VOID(put_snapshot(tx, user_id, Snapshot{revision, portfolio.day, portfolio.payload}, portfolio.source));
  return true;
}

// The payload field is left empty in each entry; only find_revision reads it.
Result<std::vector<KeptRevision>> list_revisions(Transaction& tx, std::int64_t user_id) {
  Statement& query = tx.prepare(
      "SELECT revision, saved_at, holdings, balances FROM portfolio_revisions WHERE user_id = ?1 "
      "ORDER BY revision DESC");
  query.bind(1, user_id);
  std::vector<KeptRevision> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(KeptRevision{query.integer(0), query.integer(1), query.integer(2), query.integer(3), {}});
  }
  return out;
}

Result<std::optional<KeptRevision>> find_revision(Transaction& tx, std::int64_t user_id,
                                                  std::int64_t revision) {
  Statement& query = tx.prepare(
      "SELECT revision, saved_at, holdings, balances, payload FROM portfolio_revisions "
      "WHERE user_id = ?1 AND revision = ?2");
  query.bind(1, user_id).bind(2, revision);
  TRY_ASSIGN(row, query.step());
  if (!row) return std::optional<KeptRevision>{};
  return std::optional<KeptRevision>{KeptRevision{query.integer(0), query.integer(1), query.integer(2),
                                                  query.integer(3), query.text(4)}};
}

Result<void> put_snapshot(Transaction& tx, std::int64_t user_id, const Snapshot& snapshot,
                          const std::string& source) {
  // Same conflict rule as the snapshot step of store_revision: a lower revision for a day already
  // stored changes nothing and raises no error.
  return tx.prepare("INSERT INTO snapshots(user_id, day, revision, source, payload) "
                    "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(user_id, day) DO UPDATE SET "
                    "revision = excluded.revision, source = excluded.source, "
                    "payload = excluded.payload WHERE excluded.revision >= snapshots.revision")
      .bind(1, user_id).bind(2, snapshot.day).bind(3, snapshot.revision).bind(4, source)
      .bind(5, snapshot.payload).run();
}

Result<std::vector<Snapshot>> list_snapshots(Transaction& tx, std::int64_t user_id) {
  Statement& query =
      tx.prepare("SELECT revision, day, payload FROM snapshots WHERE user_id = ?1 ORDER BY day");
  query.bind(1, user_id);
  std::vector<Snapshot> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(Snapshot{query.integer(0), query.text(1), query.text(2)});
  }
  return out;
}

Result<void> insert_trade(Transaction& tx, std::int64_t user_id, const Trade& t) {
  // The trade id comes from the caller. Positions follow the column list, with user_id second,
  // since Trade itself carries no user.
  return tx.prepare("INSERT INTO transactions(id, user_id, broker, market, code, transaction_type, "
                    "quantity, price, commission, currency, sector, sub_sector, traded_at, "
                    "trade_day, reason, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                    "?10, ?11, ?12, ?13, ?14, ?15, ?16)")
      .bind(1, t.id).bind(2, user_id).bind(3, t.broker).bind(4, t.market).bind(5, t.code)
      .bind(6, t.transaction_type).bind(7, t.quantity).bind(8, t.price).bind(9, t.commission)
      .bind(10, t.currency).bind(11, t.sector).bind(12, t.sub_sector).bind(13, t.traded_at)
      .bind(14, t.trade_day).bind(15, t.reason).bind(16, t.created_at).run();
}

Result<std::vector<Trade>> list_trades(Transaction& tx, std::int64_t user_id) {
  // Ties on trade_day and traded_at fall back to insertion order, newest first: rowid on SQLite,
  // the seq column otherwise.
  Statement& query = tx.prepare(
      on_sqlite(tx)
          ? "SELECT id, broker, market, code, transaction_type, quantity, price, commission, "
            "currency, sector, sub_sector, traded_at, trade_day, reason, created_at FROM transactions "
            "WHERE user_id = ?1 ORDER BY trade_day DESC, traded_at DESC, rowid DESC"
          : "SELECT id, broker, market, code, transaction_type, quantity, price, commission, "
            "currency, sector, sub_sector, traded_at, trade_day, reason, created_at FROM transactions "
            "WHERE user_id = ?1 ORDER BY trade_day DESC, traded_at DESC, seq DESC");
  query.bind(1, user_id);
  std::vector<Trade> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    // Indexes follow this SELECT, which omits user_id. quantity, price and commission are read as
    // numbers and created_at as an integer.
    out.push_back(Trade{query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                        query.number(5), query.number(6), query.number(7), query.text(8),
                        query.text(9), query.text(10), query.text(11), query.text(12),
                        query.text(13), query.integer(14)});
  }
  return out;
}

Result<TradeSummary> trade_summary(Transaction& tx, std::int64_t user_id) {
  // An aggregate without GROUP BY returns one row even with no trades, giving count 0 and a NULL
  // min, so first_day stays empty.
  Statement& query =
      tx.prepare("SELECT count(*), min(trade_day) FROM transactions WHERE user_id = ?1");
  query.bind(1, user_id);
  TRY_ASSIGN(row, query.step());
  TradeSummary summary;
  if (row) {
    summary.count = query.integer(0);
    if (!query.is_null(1)) summary.first_day = query.text(1);
  }
  return summary;
}

Result<std::int64_t> count_trades(Transaction& tx, std::int64_t user_id) {
  Statement& query = tx.prepare("SELECT count(*) FROM transactions WHERE user_id = ?1");
  query.bind(1, user_id);
  return single_number(query);
}

Result<void> lock_brokerages(Transaction& tx, std::int64_t user_id) {
  return tx.lock("brokerages:" + std::to_string(user_id));
}

Result<std::int64_t> count_own_brokerages(Transaction& tx, std::int64_t user_id) {
  Statement& query = tx.prepare("SELECT count(*) FROM brokerages WHERE user_id = ?1");
  query.bind(1, user_id);
  return single_number(query);
}

Result<std::vector<Brokerage>> list_own_brokerages(Transaction& tx, std::int64_t user_id) {
  // Listed in insertion order, using rowid or seq as in list_trades.
  Statement& query = tx.prepare(on_sqlite(tx)
                                    ? "SELECT id, name FROM brokerages WHERE user_id = ?1 ORDER BY rowid"
                                    : "SELECT id, name FROM brokerages WHERE user_id = ?1 ORDER BY seq");
  query.bind(1, user_id);
  std::vector<Brokerage> out;
  for (;;) {
    TRY_ASSIGN(row, query.step());
    if (!row) break;
    out.push_back(Brokerage{query.text(0), query.text(1)});
  }
  return out;
}

Result<bool> insert_brokerage(Transaction& tx, std::int64_t user_id, const Brokerage& brokerage,
                              const std::string& name_key) {
  // The unique index on (user, name key) decides: two adding the same name at once get one row.
  Statement& insert = tx.prepare(
      "INSERT INTO brokerages(id, user_id, name, name_key) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT DO NOTHING RETURNING id");
  // ON CONFLICT without a target skips the insert on any unique conflict, a duplicate id as well
  // as a duplicate name key, and RETURNING then yields no row, so the result is false.
  insert.bind(1, brokerage.id).bind(2, user_id).bind(3, brokerage.name).bind(4, name_key);
  TRY_ASSIGN(row, insert.step());
  return row;
}

}  // namespace tarnvelle::server::store
