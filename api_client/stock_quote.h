#pragma once
// The quote rule: a reply without a numeric price is refused; a missing or non-numeric
// change_percent is derived from a positive previous_close.

#include <string>
#include <string_view>

#include "base/result.h"

namespace tarnvelle {

inline constexpr std::string_view kNoPriceText = "The market data service did not return a price.";

// `reply_json` is the service's quote reply; the result is the reply to hand on.
Result<std::string> complete_stock_quote(std::string_view reply_json);

}  // namespace tarnvelle
