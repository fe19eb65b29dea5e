#pragma once
// What a recorded buy or sell does to the portfolio's positions. Pure.

#include <string>

#include "analytics/records.h"
#include "base/result.h"
#include "reference_server/storage/store.h"

namespace tarnvelle::server {

// Applies the trade to the matching holding (same market, code and brokerage, compared
// trimmed and ignoring case): a buy adds units and moves the average price to the new
// cost per unit (commission included); a sell removes units at the unchanged average and
// drops the row when none are left. A buy of something not held adds a row (its price
// and rate as given); selling more than is held fails, and so does a buy priced in another
// currency than the holding's.
Result<void> apply_trade(PerformanceHistoryPayload& payload, const store::Trade& trade,
                         double fx_to_usd);

}  // namespace tarnvelle::server
