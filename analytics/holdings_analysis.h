#pragma once
// Values each holding in US dollars, totals the portfolio and groups market value by
// market, sector and brokerage. Pure: no I/O, cannot fail.

#include <vector>

#include "analytics/records.h"

namespace tarnvelle {

LocalSummary analyze_holdings(const std::vector<HoldingInput>& holdings);

}  // namespace tarnvelle
