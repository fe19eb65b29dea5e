#pragma once
// Values each holding in US dollars, totals the portfolio and groups market value by
// market, sector and brokerage. Pure: no I/O, cannot fail.

#include <vector>

#include "analytics/record_views.h"
#include "analytics/records.h"

namespace tarnvelle {

LocalSummary analyze_holdings(const std::vector<HoldingInput>& holdings);

// The same on views (the command's way, without copying a text): the summary's texts point
// into `holdings`, so it must not outlive them.
LocalSummaryView analyze_holding_views(const std::vector<HoldingInputView>& holdings);

}  // namespace tarnvelle
