/*
 * Builds a demo account from fixed trades and cash balances priced by the market data, then stores
 * it in one write. plan_demo_account works out every row first (ids, trades, one snapshot per
 * trade and the final portfolio), so the write closure only inserts ready values and gives the
 * same ids if storage runs it again. The write takes the "seed" lock and skips an account that
 * already has a portfolio revision, and the call answers with the demo email.
 */
#include "reference_server/storage/seed.h"

#include "reference_server/common/crypto.h"
#include "reference_server/common/days.h"
#include "reference_server/portfolio/portfolio_json.h"
#include "reference_server/portfolio/transaction_effects.h"

namespace tarnvelle::server {

namespace {

// days_ago counts back from today, and the day found is then moved back to the nearest weekday on
// or before it.
struct DemoTrade {
  int days_ago;
  const char* type;
  const char* code;
  const char* market;
  const char* broker;
  double quantity;
};

// Trades are applied in this order, oldest first, so a sell follows the buys it draws on: AAPL is
// bought 40 at 362 days and 10 are sold at 151, leaving 30.
constexpr DemoTrade kTrades[] = {
    {362, "BUY", "AAPL", "US", "Interactive Brokers", 40},
    {341, "BUY", "MSFT", "US", "Interactive Brokers", 15},
    {305, "BUY", "0700", "HK", "Futu Securities", 200},
    {270, "BUY", "HSBA", "UK", "Hargreaves Lansdown", 800},
    {244, "BUY", "005930", "KR", "Kiwoom Securities", 30},
    {203, "BUY", "7203", "JP", "SBI Securities", 100},
    {151, "SELL", "AAPL", "US", "Interactive Brokers", 10},
    {118, "BUY", "NVDA", "US", "Interactive Brokers", 25},
    {62, "BUY", "0700", "HK", "Futu Securities", 100},
    {21, "BUY", "JNJ", "US", "Family Account", 10},
};

struct DemoCash {
  const char* broker;
  const char* currency;
  double amount;
};

// Amounts are in each currency's own units. "Family Account" has a trade but no cash here.
constexpr DemoCash kCash[] = {
    {"Interactive Brokers", "USD", 12500},
    {"Futu Securities", "HKD", 40000},
    {"Hargreaves Lansdown", "GBP", 3000},
    {"Kiwoom Securities", "KRW", 2500000},
    {"SBI Securities", "JPY", 150000},
};

// Steps back one day at a time until is_weekday holds; a weekday comes back unchanged.
std::int64_t weekday_on_or_before(std::int64_t day) {
  while (!is_weekday(day)) --day;
  return day;
}

// Brings prices, day changes and rates up to the given day.
void revalue(PerformanceHistoryPayload& payload, const MarketData& market, const std::string& day) {
  for (auto& holding : payload.holdings) {
    if (auto quote = market.quote(holding.code, holding.market, day)) {
      holding.current_price = quote->price;
      if (quote->previous_close && *quote->previous_close > 0) {
        // Set only when a positive previous close exists, so there is no division by zero; a price
        // of 110 over a close of 100 gives 10, otherwise the old percent stays.
        holding.day_change_percent = (quote->price - *quote->previous_close) / *quote->previous_close * 100;
      }
    }
    // A missing rate for the day keeps the holding's earlier rate rather than dropping it.
    holding.fx_to_usd = market.fx_to_usd(holding.currency, day).value_or(holding.fx_to_usd);
  }
  for (auto& balance : payload.cash_balances) {
    balance.fx_to_usd = market.fx_to_usd(balance.currency, day).value_or(balance.fx_to_usd);
  }
}

}  // namespace

namespace {

// Everything the demo account holds, made before it is stored (work may run twice).
struct DemoAccount {
  // The id is drawn once, at planning, so a rerun of the write inserts the same brokerage id.
  store::Brokerage brokerage{random_uuid(), "Family Account"};
  std::vector<store::Trade> trades;
  std::vector<store::Snapshot> snapshots;
  store::NewRevision portfolio;
  std::int64_t revision = 0;
};

Result<DemoAccount> plan_demo_account(const MarketData& market, std::int64_t now) {
  const std::int64_t today = day_number_of(now);
  DemoAccount account;
  PerformanceHistoryPayload payload;
  for (const auto& cash : kCash) {
    CashBalanceInput balance;
    balance.id = random_uuid();
    balance.broker = cash.broker;
    balance.currency = cash.currency;
    balance.original_cash = cash.amount;
    payload.cash_balances.push_back(std::move(balance));
  }

  std::int64_t revision = 0;
  for (const auto& demo : kTrades) {
    // Each trade's day is a weekday, which is also the day its quote and rate are read for.
    const std::string day = day_text(weekday_on_or_before(today - demo.days_ago));
    auto quote = market.quote(demo.code, demo.market, day);
    if (!quote) continue;  // market data without this symbol: the demo account simply lacks it
    const auto classification = market.classification(demo.code, demo.market);
    store::Trade trade;
    trade.id = random_uuid();
    trade.broker = demo.broker;
    trade.market = demo.market;
    trade.code = demo.code;
    trade.transaction_type = demo.type;
    trade.quantity = demo.quantity;
    trade.price = quote->price;
    trade.commission = 2.0;  // a small flat fee in the trade currency
    trade.currency = quote->currency;
    if (classification) {
      trade.sector = classification->sector;
      trade.sub_sector = classification->sub_industry;
    }
    trade.traded_at = day + "T10:30:00+00:00";
    trade.trade_day = day;
    trade.reason = "Demo transaction";
    trade.created_at = now;
    // A currency with no rate that day is converted at 1.0; a failed apply stops the whole plan.
    TRY_VOID(apply_trade(payload, trade, market.fx_to_usd(trade.currency, day).value_or(1.0)));
    account.trades.push_back(trade);
    revalue(payload, market, day);
    // Revisions count only kept trades: if two symbols have no quote, the eight snapshots are
    // numbered 1 to 8.
    account.snapshots.push_back(store::Snapshot{++revision, day, stored_payload_text(payload)});
  }

  const std::string day = day_text(today);
  revalue(payload, market, day);
  // The portfolio follows the last snapshot: with all ten trades kept, the snapshots are 1 to 10
  // and the portfolio is revision 11.
  account.revision = revision + 1;
  account.portfolio = store::NewRevision{stored_payload_text(payload),
                                         static_cast<std::int64_t>(payload.holdings.size()),
                                         static_cast<std::int64_t>(payload.cash_balances.size()),
                                         now, day, "demo-seed"};
  return account;
}

}  // namespace

Result<std::string> seed_demo(Api& api) {
  const std::int64_t now = api.clock().now_seconds();
  TRY_ASSIGN(account, plan_demo_account(api.market(), now));
  // One transaction under one lock: instances starting together on an empty database make
  // the account once, and each comes up.
  auto done = api.storage().write([&](Transaction& tx) -> Result<void> {
    // Taken before the user is looked up, so a second instance waits here and then sees the first
    // one's account.
    TRY_VOID(tx.lock("seed"));
    TRY_ASSIGN(existing, store::find_user(tx, kDemoEmail));
    if (existing) {
      TRY_ASSIGN(revision, store::portfolio_revision(tx, existing->id));
      // Only a stored revision counts as seeded; a demo user with revision 0 is filled in below.
      if (revision > 0) return {};
    }
    TRY_ASSIGN(user, store::find_or_create_user(tx, kDemoEmail, "Demo Investor", now));
    // The second name is the lowercase key that keeps brokerage names unique per user.
    TRY_ASSIGN(added, store::insert_brokerage(tx, user.id, account.brokerage, "family account"));
    (void)added;
    for (const auto& trade : account.trades) TRY_VOID(store::insert_trade(tx, user.id, trade));
    for (const auto& snapshot : account.snapshots) {
      TRY_VOID(store::put_snapshot(tx, user.id, snapshot, "demo-seed"));
    }
    TRY_ASSIGN(stored, store::store_first_revision(tx, user.id, account.revision, account.portfolio));
    (void)stored;
    return {};
  });
  if (!done) return done.failure();
  // Success gives the demo email both when the account was made and when it already existed.
  return std::string(kDemoEmail);
}

}  // namespace tarnvelle::server
