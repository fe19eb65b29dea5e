// Transactions: listed, and added one at a time with their effect on the portfolio.
#include <cmath>

#include "base/json_writer.h"
#include "reference_server/api.h"
#include "reference_server/common/crypto.h"
#include "reference_server/common/days.h"
#include "reference_server/common/parser_release.h"
#include "reference_server/common/text.h"
#include "reference_server/http/body.h"
#include "reference_server/portfolio/portfolio_json.h"
#include "reference_server/portfolio/transaction_effects.h"

namespace tarnvelle::server {

namespace {

// The trade is written with every stored field, including the server-set id and created_at. The
// same shape answers both the list and a newly created transaction.
void write_transaction(json::Writer& out, const store::Trade& t) {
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
Result<store::Trade> read_transaction(json::Object object) {
  // Each field is read before any is checked, so a missing or mistyped required field fails first,
  // with the reader's own message.
  store::Trade t;
  TRY_ASSIGN(broker, json::required_text(object, "broker"));
  TRY_ASSIGN(market, json::required_text(object, "market"));
  TRY_ASSIGN(code, json::required_text(object, "code"));
  TRY_ASSIGN(type, json::required_text(object, "transaction_type"));
  TRY_ASSIGN(quantity, json::required_number(object, "quantity"));
  TRY_ASSIGN(price, json::required_number(object, "price"));
  // The commission defaults to 0 and the currency to empty. An empty currency is filled from
  // market data later, in create_transaction.
  TRY_ASSIGN(commission, json::number_or(object, "commission", 0));
  TRY_ASSIGN(currency, json::text_or(object, "currency", ""));
  TRY_ASSIGN(sector, json::text_or(object, "sector", ""));
  TRY_ASSIGN(sub_sector, json::text_or(object, "sub_sector", ""));
  TRY_ASSIGN(traded_at, json::required_text(object, "traded_at"));
  TRY_ASSIGN(reason, json::text_or(object, "reason", ""));
  // Market, code, type and currency are trimmed and uppercased. Broker, sector, sub-sector and
  // time are only trimmed, and the reason is kept exactly as sent.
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
  t.reason = reason;
  if (t.broker.empty()) return fail("Choose a brokerage.");
  if (t.market.empty()) return fail("Choose a market.");
  // A ticker may be at most 32 bytes after trimming.
  if (t.code.empty() || t.code.size() > 32) return fail("Enter a ticker symbol.");
  if (t.transaction_type != "BUY" && t.transaction_type != "SELL") {
    return fail("The transaction type must be BUY or SELL.");
  }
  // The isfinite test is needed because NaN compares false with 0 and would pass a bare <= 0
  // check.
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
  // Lengths are counted in bytes and checked on the trimmed texts, except the reason, which is
  // never trimmed.
  if (t.reason.size() > 2000 || t.broker.size() > 200 || t.sector.size() > 200 ||
      t.sub_sector.size() > 200) {
    return fail("A text of the transaction is too long.");
  }
  // The trade day is the first ten characters of the time as written. It is therefore the date in
  // the trade's own offset, not converted to UTC.
  t.trade_day = t.traded_at.substr(0, 10);
  return t;
}

}  // namespace

Reply Api::get_transactions(const store::User& user) {
  std::vector<store::Trade> rows;
  // A failure of list_trades or of the read itself becomes an internal error. rows is filled only
  // when the read succeeds.
  auto listed = storage_.read([&](Transaction& tx) -> Result<void> {
    TRY_ASSIGN(found, store::list_trades(tx, user.id));
    rows = std::move(found);
    return {};
  });
  if (!listed) return internal_error(listed.error());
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
  // A body that is not a JSON object fails with 400 before any field is read.
  auto object = parse_object_body(parser, body);
  if (!object) return error_reply(400, object.error());
  auto read = read_transaction(*object);
  if (!read) return error_reply(400, read.error());
  store::Trade trade = std::move(*read);
  // The currency comes from market data only when the request sent none.
  if (trade.currency.empty()) trade.currency = market_.currency_of(trade.code, trade.market);
  // The id and creation time are always set here, because read_transaction never reads them from
  // the body.
  trade.id = random_uuid();
  trade.created_at = clock_.now_seconds();
  // One day value serves both the exchange-rate lookup and the day of the new revision.
  const std::string day = today();
  // With no rate known for the currency on that day, the rate is 1.0, so the price is taken as USD
  // already. Only a new holding keeps this rate, because apply_trade sets fx_to_usd only on rows
  // it creates.
  const double fx = market_.fx_to_usd(trade.currency, day).value_or(1.0);
  const std::size_t kept = storage_.settings().kept_revisions;

  // The portfolio is read, changed by the trade and stored as the next revision under its
  // lock, in the trade's own transaction: no save or trade of another instance comes between.
  std::optional<Reply> refused;
  auto stored = storage_.write([&](Transaction& tx) -> Result<void> {
    // The refusal is cleared at the start of each run of the callback, so a refusal from an
    // earlier run is not reported for a later one.
    refused.reset();
    TRY_VOID(store::lock_portfolio(tx, user.id));
    TRY_ASSIGN(count, store::count_trades(tx, user.id));
    // The limit counts existing trades. With a limit of 100000, an account holding 99999 may add
    // one more, and at 100000 the trade is refused with 413.
    if (count >= limits_.transactions_per_account) {
      refused = error_reply(413, "An account can keep at most " +
                                     with_separators(limits_.transactions_per_account) + " transactions.");
      // A refusal returns success from the callback, so the write reports no error and nothing has
      // been inserted. The refusal is sent after the write returns.
      return {};
    }
    TRY_ASSIGN(current, store::load_portfolio(tx, user.id));
    auto payload = read_stored_payload(current.payload);
    // A stored portfolio that cannot be parsed is treated as a server fault and becomes an
    // internal error, not a client error.
    if (!payload) return fail("stored portfolio unreadable: " + payload.error());
    // apply_trade works on the copy parsed from storage. Its failure text, such as overselling or
    // a different currency, goes back with status 409.
    if (auto applied = apply_trade(*payload, trade, fx); !applied) {
      refused = error_reply(409, applied.error());
      return {};
    }
    // The trade row is inserted only after apply_trade has succeeded, so a refused trade never
    // appears in the list.
    TRY_VOID(store::insert_trade(tx, user.id, trade));
    const store::NewRevision changed{stored_payload_text(*payload),
                                     static_cast<std::int64_t>(payload->holdings.size()),
                                     static_cast<std::int64_t>(payload->cash_balances.size()),
                                     trade.created_at, day, "transaction"};
    TRY_ASSIGN(revision, store::store_revision(tx, user.id, changed, kept));
    (void)revision;
    return {};
  });
  // Storage errors are checked before refusals, so a failed write is never reported as a 409 or
  // 413.
  if (!stored) return internal_error(stored.error());
  if (refused) return std::move(*refused);

  json::Writer out;
  write_transaction(out, trade);
  // Answers 201 with the trade as stored, the same form a later list shows.
  return json_reply(out.take(), 201);
}

}  // namespace tarnvelle::server
