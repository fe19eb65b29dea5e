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
  store::Transaction t;
  TRY_ASSIGN(broker, json::required_text(object, "broker"));
  TRY_ASSIGN(market, json::required_text(object, "market"));
  TRY_ASSIGN(code, json::required_text(object, "code"));
  TRY_ASSIGN(type, json::required_text(object, "transaction_type"));
  TRY_ASSIGN(quantity, json::required_number(object, "quantity"));
  TRY_ASSIGN(price, json::required_number(object, "price"));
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
  t.reason = reason;
  if (t.broker.empty()) return fail("Choose a brokerage.");
  if (t.market.empty()) return fail("Choose a market.");
  if (t.code.empty() || t.code.size() > 32) return fail("Enter a ticker symbol.");
  if (t.transaction_type != "BUY" && t.transaction_type != "SELL") {
    return fail("The transaction type must be BUY or SELL.");
  }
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
  t.trade_day = t.traded_at.substr(0, 10);
  return t;
}

}  // namespace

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
  if (trade.currency.empty()) trade.currency = market_.currency_of(trade.code, trade.market);
  trade.id = random_uuid();
  trade.created_at = clock_.now_seconds();
  const double fx = market_.fx_to_usd(trade.currency, today()).value_or(1.0);

  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return internal_error(begun.error());
  auto count = store::count_transactions(db_, user.id);
  if (!count) return internal_error(count.error());
  if (*count >= limits_.transactions_per_account) {
    return error_reply(413, "An account can keep at most " +
                                with_separators(limits_.transactions_per_account) + " transactions.");
  }
  auto current = store::load_portfolio(db_, user.id);
  if (!current) return internal_error(current.error());
  auto payload = read_stored_payload(current->payload);
  if (!payload) return internal_error("stored portfolio unreadable: " + payload.error());
  if (auto applied = apply_trade(*payload, trade, fx); !applied) {
    return error_reply(409, applied.error());
  }
  const std::string text = stored_payload_text(*payload);
  const std::int64_t revision = current->revision + 1;
  auto stored = store::insert_transaction(db_, user.id, trade);
  if (stored) stored = store::write_portfolio(db_, user.id, revision, text, trade.created_at);
  if (stored) stored = store::put_snapshot(db_, user.id, store::Snapshot{revision, today(), text}, "transaction");
  if (stored) stored = transaction.commit();
  if (!stored) return internal_error(stored.error());

  json::Writer out;
  write_transaction(out, trade);
  return json_reply(out.take(), 201);
}

}  // namespace tarnvelle::server
