#pragma once
// Day texts of the form YYYY-MM-DD: calendar validity and the day of the week.

#include <optional>
#include <string_view>

namespace tarnvelle::calendar {

struct Day {
  int year;
  int month;  // 1..12
  int day;    // 1..length of the month
};

// The day named by `text` when it is exactly YYYY-MM-DD (ASCII digits) and a real
// Gregorian calendar day; nullopt otherwise.
std::optional<Day> parse_day(std::string_view text);

// 0 = Sunday ... 6 = Saturday (Gregorian calendar).
int day_of_week(const Day& day);

// True when `text` is a real calendar day falling on Monday to Friday.
bool is_business_day(std::string_view text);

}  // namespace tarnvelle::calendar
