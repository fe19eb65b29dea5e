#pragma once
// Calendar arithmetic on UTC days (YYYY-MM-DD texts) and instants.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvelle::server {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(int year, unsigned month, unsigned day);
std::string day_text(std::int64_t days_since_epoch);
// Parses a valid YYYY-MM-DD into days since the epoch.
std::optional<std::int64_t> parse_day(std::string_view text);
bool is_weekday(std::int64_t days_since_epoch);

// The UTC day of a Unix time.
std::string day_of(std::int64_t unix_seconds);
std::int64_t day_number_of(std::int64_t unix_seconds);

// Unix seconds from digits, "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" with Z or +HH:MM.
std::optional<std::int64_t> parse_instant(std::string_view text);

// A trade time: YYYY-MM-DDTHH:MM:SS, optional fraction, then Z or +HH:MM / -HH:MM.
bool is_valid_trade_time(std::string_view text);

}  // namespace tarnvelle::server
