/*
 * Applies one buy or sell to the holdings of a PerformanceHistoryPayload in memory. Positions are
 * matched through key(), which trims and uppercases market, code and brokerage, and the first
 * holding matching all three takes the trade. Currency is checked only on a buy of a position
 * already held. A buy either adds a new row or re-averages the existing one. A sell lowers the
 * quantity and removes the row once no more than kDust remains.
 */
#include "reference_server/portfolio/transaction_effects.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "reference_server/common/crypto.h"

namespace tarnvelle::server {

namespace {
// Both ends are trimmed with the same isspace test and the rest is uppercased, so "  aapl\n"
// becomes "AAPL".
std::string key(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool same_position(const HoldingInput& holding, const store::Trade& trade) {
  return key(holding.market) == key(trade.market) && key(holding.code) == key(trade.code) &&
         key(holding.broker) == key(trade.broker);
}

// Below this many units a position counts as closed (floating-point remainders).
constexpr double kDust = 1e-9;
}  // namespace

Result<void> apply_trade(PerformanceHistoryPayload& payload, const store::Trade& trade,
                         double fx_to_usd) {
  auto found = std::find_if(payload.holdings.begin(), payload.holdings.end(),
                            [&](const HoldingInput& h) { return same_position(h, trade); });
  if (trade.transaction_type == "BUY") {
    // The commission is folded into the cost. For example, 10 units at 5 with a commission of 1
    // cost 51, which gives a new row an average price of 5.1.
    const double cost = trade.quantity * trade.price + trade.commission;
    if (found == payload.holdings.end()) {
      HoldingInput holding;
      holding.id = random_uuid();
      holding.market = trade.market;
      holding.sector = trade.sector;
      holding.sub_sector = trade.sub_sector;
      holding.code = trade.code;
      holding.currency = trade.currency;
      holding.broker = trade.broker;
      // The division is by a quantity that read_transaction requires to be above zero.
      holding.average_price = cost / trade.quantity;
      holding.quantity = trade.quantity;
      holding.current_price = trade.price;
      holding.fx_to_usd = fx_to_usd;
      payload.holdings.push_back(std::move(holding));
      return {};
    }
    // The average price is kept in the holding's currency; a price in another one would
    // be averaged in as if it were the same money.
    if (key(found->currency) != key(trade.currency)) {
      return fail("This position is held in " + key(found->currency) +
                  ". Enter the trade in that currency.");
    }
    // A negative stored quantity counts as zero held, so its old average no longer weighs in.
    // Worked example: 10 held at 5.1 plus 10 bought at 6 with no commission gives (51 + 60) / 20 =
    // 5.55.
    const double held = std::max(found->quantity, 0.0);
    const double quantity = held + trade.quantity;
    const double average_price = (held * found->average_price + cost) / quantity;
    // An overflow to infinity or NaN is refused before anything is assigned, so the holding is
    // left unchanged.
    if (!std::isfinite(quantity) || !std::isfinite(average_price)) {
      return fail("This position would become too large to record.");
    }
    found->average_price = average_price;
    found->quantity = quantity;
    // Only blank sector fields take the trade's values; sectors already set are kept.
    if (found->sector.empty()) found->sector = trade.sector;
    if (found->sub_sector.empty()) found->sub_sector = trade.sub_sector;
    return {};
  }
  // Nothing held is nothing to sell, however small the amount (not only above the dust).
  if (found == payload.holdings.end() || trade.quantity > found->quantity + kDust) {
    return fail("You cannot sell more than you hold of this position.");
  }
  const double held = found->quantity;
  const double left = held - trade.quantity;
  // found is not used after the erase, which invalidates it.
  if (left <= kDust) payload.holdings.erase(found);
  else found->quantity = left;
  return {};
}

}  // namespace tarnvelle::server
