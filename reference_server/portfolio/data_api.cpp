// Portfolio, catalogues, brokerages, transactions and market data endpoints.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/json_writer.h"
#include "reference_server/common/text.h"
#include "reference_server/api.h"
#include "reference_server/http/body.h"
#include "reference_server/market_data/catalogues.h"
#include "reference_server/common/crypto.h"
#include "reference_server/common/days.h"
#include "reference_server/common/parser_release.h"
#include "reference_server/portfolio/portfolio_json.h"
#include "reference_server/portfolio/transaction_effects.h"

namespace tarnvelle::server {

namespace {

// Works on a copy, passing each byte to toupper cast to unsigned char, as toupper needs for bytes
// above 127.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Used for the lower-cased keys that brokerage names are compared and stored by.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every field is always written, with empty text for optional ones, and created_at is written as
// an integer.
void write_transaction(json::Writer& out, const store::Transaction& t) {
  out.begin_object()
      .key("id").string(t.id)
      .key("broker").string(t.broker)
      .key("market").string(t.market)
      .key("code").string(t.code)
      .key("transaction_type").string(t.transaction_type)
      .key("quantity").number(t.quantity)
      .key("price").number(t.price)
      .key("commission").number(t.commission)
      .key("currency").string(t.currency)
      .key("sector").string(t.sector)
      .key("sub_sector").string(t.sub_sector)
      .key("traded_at").string(t.traded_at)
      .key("reason").string(t.reason)
      .key("created_at").integer(t.created_at)
      .end_object();
}

// Reads and checks a new transaction; the failure text names what to fix.
Result<store::Transaction> read_transaction(json::Object object) {
  // Every member is read before any is checked, so a missing or mistyped member fails first. The
  // values are then trimmed and upper-cased, and the checks run in order; the first one that fails
  // gives the returned text.
  store::Transaction t;
  TRY_ASSIGN(broker, json::required_text(object, "broker"));
  TRY_ASSIGN(market, json::required_text(object, "market"));
  TRY_ASSIGN(code, json::required_text(object, "code"));
  TRY_ASSIGN(type, json::required_text(object, "transaction_type"));
  TRY_ASSIGN(quantity, json::required_number(object, "quantity"));
  TRY_ASSIGN(price, json::required_number(object, "price"));
  // The commission defaults to 0 and the currency to empty text; an empty currency is filled from
  // the market by the caller.
  TRY_ASSIGN(commission, json::number_or(object, "commission", 0));
  TRY_ASSIGN(currency, json::text_or(object, "currency", ""));
  TRY_ASSIGN(sector, json::text_or(object, "sector", ""));
  TRY_ASSIGN(sub_sector, json::text_or(object, "sub_sector", ""));
  TRY_ASSIGN(traded_at, json::required_text(object, "traded_at"));
  TRY_ASSIGN(reason, json::text_or(object, "reason", ""));
  t.broker = trim(broker);
  t.market = upper(trim(market));
  t.code = upper(trim(code));
  t.transaction_type = upper(trim(type));
  t.quantity = quantity;
  t.price = price;
  t.commission = commission;
  t.currency = upper(trim(currency));
  t.sector = trim(sector);
  t.sub_sector = trim(sub_sector);
  t.traded_at = trim(traded_at);
  // The reason is kept exactly as sent, untrimmed.
  t.reason = reason;
  if (t.broker.empty()) return fail("Choose a brokerage.");
  if (t.market.empty()) return fail("Choose a market.");
  if (t.code.empty() || t.code.size() > 32) return fail("Enter a ticker symbol.");
  if (t.transaction_type != "BUY" && t.transaction_type != "SELL") {
    return fail("The transaction type must be BUY or SELL.");
  }
  // isfinite rejects NaN and infinity, and the comparison rejects zero and negative values.
  if (!std::isfinite(t.quantity) || t.quantity <= 0) return fail("The quantity must be greater than 0.");
  if (!std::isfinite(t.price) || t.price <= 0) return fail("The price must be greater than 0.");
  if (!std::isfinite(t.commission) || t.commission < 0) return fail("The commission cannot be negative.");
  // The cost must stay a number: a stored holding with an endless average price could not
  // be read back.
  if (!std::isfinite(t.quantity * t.price + t.commission)) {
    return fail("The quantity and price are too large.");
  }
  if (!is_valid_trade_time(t.traded_at)) {
    return fail("The trade time must look like 2024-05-31T14:30:00+08:00.");
  }
  if (t.reason.size() > 2000 || t.broker.size() > 200 || t.sector.size() > 200 ||
      t.sub_sector.size() > 200) {
    return fail("A text of the transaction is too long.");
  }
  // The trade day is the first ten characters, so 2024-05-31T14:30:00+08:00 gives 2024-05-31;
  // is_valid_trade_time has already checked the shape.
  t.trade_day = t.traded_at.substr(0, 10);
  return t;
}

std::string with_separators(std::int64_t number) {
  std::string digits = std::to_string(number);
  // A comma goes in every three digits from the right: 1234567 becomes 1234,567 and then
  // 1,234,567. Numbers of up to three digits stay unchanged.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// A save with more rows than the limits allow, refused with a text naming the limit.
std::optional<Reply> row_limit_refusal(json::Element root, const Limits& limits) {
  struct Rows {
    const char* member;
    std::size_t limit;
    const char* what;
  };
  // holdings are checked before cash_balances, so a save over both limits is refused with the
  // holdings text.
  for (const Rows& rows : {Rows{"holdings", limits.holdings_per_save, "holdings"},
                           Rows{"cash_balances", limits.balances_per_save, "cash balances"}}) {
    auto value = json::member(root, rows.member);
    json::Array array;
    // A member that is missing or not an array is skipped here, so read_portfolio_payload reports
    // it.
    if (!value || value->get_array().get(array)) continue;  // the reader names a wrong shape
    // With the default 5000, a save with 5001 holdings gets "A portfolio can hold at most 5,000
    // holdings; this one has 5,001."
    if (array.size() > rows.limit) {
      return error_reply(413, std::string("A portfolio can hold at most ") +
                                  with_separators(static_cast<std::int64_t>(rows.limit)) + " " +
                                  rows.what + "; this one has " +
                                  with_separators(static_cast<std::int64_t>(array.size())) + ".");
    }
  }
  return std::nullopt;
}

}  // namespace

// The day text for clock_'s current time, used as the day for quotes, rates and snapshots.
std::string Api::today() const { return day_of(clock_.now_seconds()); }

Reply Api::health() {
  json::Writer out;
  // Reports the market data source, so a client can tell demo prices from csv ones.
  out.begin_object().key("status").string("ok").key("market_data").string(market_.source()).end_object();
  return json_reply(out.take());
}

// A hit needs the same user and exactly the given revision. The text is copied out while the lock
// is held.
std::optional<std::string> Api::cached_reply(std::int64_t user_id, std::int64_t revision) {
  std::lock_guard<std::mutex> lock(replies_mutex_);
  auto found = replies_.find(user_id);
  if (found == replies_.end() || found->second.first != revision) return std::nullopt;
  return *found->second.second;
}

void Api::remember_reply(std::int64_t user_id, std::int64_t revision, const std::string& reply) {
  constexpr std::size_t kMaxRemembered = 256;
  std::lock_guard<std::mutex> lock(replies_mutex_);
  auto found = replies_.find(user_id);
  // An older revision never replaces a newer one, for example when a slow read of revision 4
  // finishes after a save of revision 5.
  if (found != replies_.end() && found->second.first > revision) return;  // a newer one is kept
  // Only a new user can trigger the clear: when 256 users are held, every remembered reply is
  // dropped at once. Updating a user already held never clears.
  if (found == replies_.end() && replies_.size() >= kMaxRemembered) replies_.clear();
  replies_[user_id] = {revision, std::make_shared<const std::string>(reply)};
}

Reply Api::get_portfolio(const store::User& user) {
  {
    std::int64_t revision = 0;
    {
      // Only the revision is read under the database mutex, and the lock is released before the
      // cache check, so a cache hit holds the database only for that read.
      std::lock_guard<std::mutex> lock(db_.mutex());
      auto current = store::portfolio_revision(db_, user.id);
      if (!current) return internal_error(current.error());
      revision = *current;
    }
    if (auto cached = cached_reply(user.id, revision)) return json_reply(std::move(*cached));
  }
  store::StoredPortfolio stored;
  {
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto loaded = store::load_portfolio(db_, user.id);
    if (!loaded) return internal_error(loaded.error());
    // A save may land between the two locked reads, so the reply is built and cached under the
    // revision loaded with the payload, not the one checked above.
    stored = std::move(*loaded);
  }
  auto payload = read_stored_payload(stored.payload);
  if (!payload) return internal_error("stored portfolio unreadable: " + payload.error());
  std::string reply = portfolio_reply_text(*payload, stored.revision);
  remember_reply(user.id, stored.revision, reply);
  return json_reply(std::move(reply));
}

Result<std::int64_t> Api::store_portfolio(const store::User& user, const std::string& payload_json,
                                          const std::string& day, const std::string& source) {
  // Loading, writing the portfolio and storing the snapshot share one write transaction, and any
  // failure returns before commit. The revision goes up by one from the stored value, so 7 becomes
  // 8, and the snapshot carries that revision and the day.
  WriteTransaction transaction(db_);
  TRY_VOID(transaction.begin());
  TRY_ASSIGN(current, store::load_portfolio(db_, user.id));
  const std::int64_t revision = current.revision + 1;
  TRY_VOID(store::write_portfolio(db_, user.id, revision, payload_json, clock_.now_seconds()));
  TRY_VOID(store::put_snapshot(db_, user.id, store::Snapshot{revision, day, payload_json}, source));
  TRY_VOID(transaction.commit());
  return revision;
}

Reply Api::put_portfolio(const store::User& user, std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  const ParserRelease release(parser);
  auto root = json::parse(parser, body);
  if (!root) return error_reply(400, "The request body is not valid JSON.");
  // Counted before the rows are read: an oversized save costs no more than its parse.
  if (auto refusal = row_limit_refusal(*root, limits_)) return *refusal;
  // Rows are read only after the count check has passed.
  auto read = read_portfolio_payload(*root);
  if (!read) return error_reply(400, read.error());
  PerformanceHistoryPayload payload{std::move(read->holdings), std::move(read->cash_balances)};
  // Missing ids are filled in before the text is stored, so the stored payload and the reply carry
  // the same ids.
  assign_missing_ids(payload);
  const std::string text = stored_payload_text(payload);
  // The snapshot source label keeps at most its first 64 bytes.
  std::string source = read->snapshot_source.substr(0, 64);
  auto revision = store_portfolio(user, text, today(), source);
  if (!revision) return internal_error(revision.error());
  std::string reply = portfolio_reply_text(payload, *revision);
  // The reply is cached under the new revision, so the next read with no save in between is served
  // from memory.
  remember_reply(user.id, *revision, reply);
  return json_reply(std::move(reply));
}

Reply Api::get_currencies() {
  const std::string day = today();
  json::Writer out;
  out.begin_array();
  for (const auto& currency : currencies()) {
    // Each currency is priced for today's day text; a currency the source has no rate for is left
    // out of the array.
    auto rate = market_.fx_to_usd(std::string(currency.code), day);
    if (!rate) continue;  // a currency without a rate cannot be offered for reporting
    out.begin_object()
        .key("code").string(currency.code)
        .key("name").string(currency.name)
        .key("symbol").string(currency.symbol)
        .key("flag").string(currency.flag)
        .key("fx_to_usd").number(*rate)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

Reply Api::get_languages() {
  json::Writer out;
  out.begin_array();
  // The reply comes from the fixed catalogue alone, in its order.
  for (const auto& language : languages()) {
    out.begin_object()
        .key("code").string(language.code)
        .key("name").string(language.name)
        .key("native_name").string(language.native_name)
        .key("locale").string(language.locale)
        .key("flag").string(language.flag)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

Reply Api::get_gics_classifications() {
  json::Writer out;
  out.begin_array();
  // Each sector is repeated once for every sub-industry it has.
  for (const auto& entry : gics_classifications()) {
    out.begin_object()
        .key("sector_name").string(entry.sector)
        .key("sub_industry_name").string(entry.sub_industry)
        .end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

Reply Api::get_brokerages(const store::User& user) {
  std::vector<store::Brokerage> own;
  {
    // The mutex is held only for the list query; the JSON is built after it is released.
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto listed = store::list_own_brokerages(db_, user.id);
    if (!listed) return internal_error(listed.error());
    own = std::move(*listed);
  }
  json::Writer out;
  out.begin_array();
  for (const auto& shared : shared_brokerages()) {
    out.begin_object().key("id").string(shared.id).key("name").string(shared.name).end_object();
  }
  for (const auto& brokerage : own) {
    out.begin_object().key("id").string(brokerage.id).key("name").string(brokerage.name).end_object();
  }
  out.end_array();
  return json_reply(out.take());
}

Reply Api::create_brokerage(const store::User& user, std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  const ParserRelease release(parser);
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto name_text = json::required_text(*object, "name");
  if (!name_text) return error_reply(400, name_text.error());
  const std::string name = trim(*name_text);
  if (name.empty()) return error_reply(400, "Enter a brokerage name.");
  if (name.size() > 80) return error_reply(400, "The brokerage name is too long.");
  // The case-insensitive key, so "Acme" clashes with a shared "ACME" before the database is
  // touched.
  const std::string name_key = lower(name);
  for (const auto& shared : shared_brokerages()) {
    if (lower(std::string(shared.name)) == name_key) {
      return error_reply(409, "A brokerage with this name already exists.");
    }
  }
  store::Brokerage brokerage{random_uuid(), name};
  {
    // The count and the insert happen in one hold of the database mutex, so two requests sharing
    // db_ cannot both pass a count of 199 and end at 201.
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto count = store::count_own_brokerages(db_, user.id);
    if (!count) return internal_error(count.error());
    if (*count >= limits_.brokerages_per_account) {
      return error_reply(413, "An account can keep at most " +
                                  with_separators(limits_.brokerages_per_account) + " brokerages of its own.");
    }
    auto inserted = store::insert_brokerage(db_, user.id, brokerage, name_key);
    if (!inserted) return internal_error(inserted.error());
    // False means the lower-cased name already exists for this account.
    if (!*inserted) return error_reply(409, "A brokerage with this name already exists.");
  }
  json::Writer out;
  out.begin_object().key("id").string(brokerage.id).key("name").string(brokerage.name).end_object();
  return json_reply(out.take(), 201);
}

Reply Api::get_transactions(const store::User& user) {
  std::vector<store::Transaction> rows;
  {
    std::lock_guard<std::mutex> lock(db_.mutex());
    auto listed = store::list_transactions(db_, user.id);
    if (!listed) return internal_error(listed.error());
    rows = std::move(*listed);
  }
  json::Writer out;
  out.begin_array();
  for (const auto& row : rows) write_transaction(out, row);
  out.end_array();
  return json_reply(out.take());
}

Reply Api::create_transaction(const store::User& user, std::string_view body) {
  // One parser per thread and call site: its buffers are reused instead of mapped anew.
  thread_local simdjson::dom::parser parser;
  const ParserRelease release(parser);
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto read = read_transaction(*object);
  if (!read) return error_reply(400, read.error());
  store::Transaction trade = std::move(*read);
  // An empty currency becomes the symbol's trading currency from the market data, such as HKD for
  // market HK when the source holds nothing more specific.
  if (trade.currency.empty()) trade.currency = market_.currency_of(trade.code, trade.market);
  trade.id = random_uuid();
  trade.created_at = clock_.now_seconds();
  // The rate is today's, not the trade day's; a currency without any rate counts as 1.0.
  const double fx = market_.fx_to_usd(trade.currency, today()).value_or(1.0);

  // The count, the load, the trade's application and the writes all run in one write transaction;
  // each early return below leaves without a commit.
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return internal_error(begun.error());
  auto count = store::count_transactions(db_, user.id);
  if (!count) return internal_error(count.error());
  // A count already at the limit refuses, so with the default 100000 the 100001st transaction is
  // refused.
  if (*count >= limits_.transactions_per_account) {
    return error_reply(413, "An account can keep at most " +
                                with_separators(limits_.transactions_per_account) + " transactions.");
  }
  auto current = store::load_portfolio(db_, user.id);
  if (!current) return internal_error(current.error());
  auto payload = read_stored_payload(current->payload);
  if (!payload) return internal_error("stored portfolio unreadable: " + payload.error());
  // apply_trade changes the loaded payload in place; its failure text is returned to the client as
  // a conflict.
  if (auto applied = apply_trade(*payload, trade, fx); !applied) {
    return error_reply(409, applied.error());
  }
  const std::string text = stored_payload_text(*payload);
  const std::int64_t revision = current->revision + 1;
  auto stored = store::insert_transaction(db_, user.id, trade);
  // Each step runs only if every earlier one succeeded, so the first failure skips the remaining
  // writes and the commit.
  if (stored) stored = store::write_portfolio(db_, user.id, revision, text, trade.created_at);
  // This snapshot is labelled with the source "transaction" and the new revision.
  if (stored) stored = store::put_snapshot(db_, user.id, store::Snapshot{revision, today(), text}, "transaction");
  if (stored) stored = transaction.commit();
  if (!stored) return internal_error(stored.error());

  json::Writer out;
  write_transaction(out, trade);
  // The reply is the stored trade, including its new id and created_at.
  return json_reply(out.take(), 201);
}

namespace {
Result<std::pair<std::string, std::string>> symbol_and_market(const std::string& symbol,
                                                               const std::string& market) {
  // Trimmed and upper-cased before the length checks, so padding spaces never count toward the
  // limits.
  const std::string s = upper(trim(symbol)), m = upper(trim(market));
  if (s.empty() || s.size() > 32) return fail("Enter a ticker symbol.");
  if (m.empty() || m.size() > 16) return fail("Choose a market.");
  return std::make_pair(s, m);
}
}  // namespace

Reply Api::get_quote(const std::string& symbol, const std::string& market) {
  auto wanted = symbol_and_market(symbol, market);
  if (!wanted) return error_reply(400, wanted.error());
  auto quote = market_.quote(wanted->first, wanted->second, today());
  if (!quote) return error_reply(404, "No price is available for this symbol.");
  json::Writer out;
  out.begin_object()
      .key("symbol").string(quote->symbol)
      .key("market").string(quote->market)
      .key("price").number(quote->price)
      .key("previous_close");
  if (quote->previous_close) out.number(*quote->previous_close);
  else out.null();
  // There is no change_percent without a positive previous close, which avoids a division by zero.
  if (quote->previous_close && *quote->previous_close > 0) {
    out.key("change_percent").number((quote->price - *quote->previous_close) / *quote->previous_close * 100);
  }
  out.key("currency").string(quote->currency)
      .key("date").string(quote->day)
      .key("source").string(market_.source())
      .end_object();
  return json_reply(out.take());
}

Reply Api::get_classification(const std::string& symbol, const std::string& market) {
  auto wanted = symbol_and_market(symbol, market);
  if (!wanted) return error_reply(400, wanted.error());
  auto found = market_.classification(wanted->first, wanted->second);
  if (!found) return error_reply(404, "No classification is known for this symbol.");
  json::Writer out;
  // Both key names for the sector and the sub-industry carry the same values.
  out.begin_object()
      .key("symbol").string(wanted->first)
      .key("market").string(wanted->second)
      .key("sector").string(found->sector)
      .key("sector_name").string(found->sector)
      .key("sub_sector").string(found->sub_industry)
      .key("sub_industry_name").string(found->sub_industry)
      .key("source").string(market_.source())
      .end_object();
  return json_reply(out.take());
}

}  // namespace tarnvelle::server
