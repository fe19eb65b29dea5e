/*
 * Checks that a YYYY-MM-DD text names a real Gregorian day and computes its weekday as 0 (Sunday)
 * to 6 (Saturday). is_business_day chains the two steps, so any text that parse_day rejects also
 * counts as no business day.
 */
#include "analytics/calendar_day.h"

namespace tarnvelle::calendar {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 2000 is a leap year (divisible by 400), 1900 is not (divisible by 100 but not 400), and 2024 is
// (divisible by 4).
bool is_leap_year(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int month_length(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // parse_day checks the month range before calling this, which keeps month - 1 inside the twelve
  // entries.
  return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

}  // namespace

std::optional<Day> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    // Every character was checked to be a digit, and at most four are read, so the value stays
    // between 0 and 9999.
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  Day day{number(0, 4), number(5, 2), number(8, 2)};
  if (day.month < 1 || day.month > 12) return std::nullopt;
  if (day.day < 1 || day.day > month_length(day.year, day.month)) return std::nullopt;
  return day;
}

int day_of_week(const Day& day) {
  static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the previous year, so a leap day falls at the end of
  // the counted year. Example, 2024-01-01: year 2023, 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514
  // % 7 = 1 (Monday).
  int year = day.month < 3 ? day.year - 1 : day.year;
  // Years run from 0000 (so year - 1 may be -1): the floor divisions keep the rule exact.
  auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  int w = (year + floor_div(year, 4) - floor_div(year, 100) + floor_div(year, 400) +
           offsets[day.month - 1] + day.day) % 7;
  // For 0000-01-01 the sum is -1 + (-1) - (-1) + (-1) + 0 + 1 = -1, and C++ % keeps the sign, so
  // -1 becomes 6 (Saturday).
  return w < 0 ? w + 7 : w;
}

bool is_business_day(std::string_view text) {
  auto day = parse_day(text);
  if (!day) return false;
  int weekday = day_of_week(*day);
  return weekday != 0 && weekday != 6;
}

}  // namespace tarnvelle::calendar
