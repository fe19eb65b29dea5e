#pragma once
// The stored form of a portfolio ({"holdings", "cash_balances"} as the record writers
// write them) and the Portfolio reply with values, totals and groupings.

#include <cstdint>
#include <string>
#include <string_view>

#include "analytics/records.h"
#include "base/result.h"

namespace tarnvelle::server {

Result<PerformanceHistoryPayload> read_stored_payload(std::string_view text);
std::string stored_payload_text(const PerformanceHistoryPayload& payload);
// Gives every row without an id (absent or empty) a new one; sent ids are kept.
void assign_missing_ids(PerformanceHistoryPayload& payload);
std::string portfolio_reply_text(const PerformanceHistoryPayload& payload, std::int64_t revision);

}  // namespace tarnvelle::server
