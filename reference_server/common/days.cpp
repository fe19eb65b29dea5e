/*
 * Converts between calendar dates and a count of days since 1970-01-01, and parses date and
 * timestamp texts into days or Unix seconds. read_date_prefix and read_time_suffix do all the
 * parsing and range checks. parse_day, parse_instant and is_valid_trade_time choose which of them
 * to require and what length the text must have. day_number_of rounds negative seconds down, so
 * instants before 1970 land on the right day; day_of formats that day with day_text.
 */
#include "reference_server/common/days.h"

#include <cstdio>

namespace tarnvelle::server {

std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil.
  year -= month <= 2;
  // Subtracting 399 makes the division round down for negative years, so each era is 400 whole
  // years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string day_text(std::int64_t z) {
  // Moves the origin to 0000-03-01 so the arithmetic runs in March-first years within 400-year
  // eras of 146097 days. The fix-up of the year below moves January and February back into their
  // civil year.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  year += month <= 2;
  char out[32];
  // Day 0 gives "1970-01-01"; years are zero-padded to at least four digits.
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
  return out;
}

namespace {
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  // Refuses reading past the end. On a non-digit, value is left partly built and callers discard
  // it.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

unsigned month_length(int year, int month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Callers check that month is in 1 to 12 first, so the table index stays in range.
  return month == 2 && leap ? 29 : lengths[month - 1];
}

// Reads "YYYY-MM-DD" at the start of text.
std::optional<std::int64_t> read_date_prefix(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (text.size() < 10 || !digits(text, 0, 4, year) || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  // The month checks come before month_length and short-circuit, so it never sees a month outside
  // 1 to 12.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > month_length(year, month)) {
    return std::nullopt;
  }
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// Reads "THH:MM:SS[.fff](Z|±HH:MM)" at text[10...]; gives seconds after local midnight
// minus the offset, so adding it to the day gives UTC.
std::optional<std::int64_t> read_time_suffix(std::string_view text) {
  int hour = 0, minute = 0, second = 0;
  // Accepts 'T' or a space between date and time.
  if (text.size() < 19 || (text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  // Fraction digits are skipped, not counted, so results are whole seconds; a dot with no digits
  // is refused.
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int offset_hours = 0, offset_minutes = 0;
    // The at + 3 bound check stops text[at + 3] from being read past the end.
    if (!digits(text, at + 1, 2, offset_hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits(text, at + 4, 2, offset_minutes) || offset_hours > 14 || offset_minutes > 59) {
      return std::nullopt;
    }
    // For "+02:00" the offset is 7200, so 10:00:00+02:00 gives 36000 - 7200 = 28800, which is
    // 08:00 UTC.
    offset = (offset_hours * 3600 + offset_minutes * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // May be negative: 00:30:00+02:00 gives -5400, which lands on the previous UTC day once added to
  // midnight.
  return hour * 3600 + minute * 60 + second - offset;
}
}  // namespace

std::optional<std::int64_t> parse_day(std::string_view text) {
  // Exactly ten characters, so a time part is refused here.
  if (text.size() != 10) return std::nullopt;
  return read_date_prefix(text);
}

bool is_weekday(std::int64_t days) {
  // 1970-01-01 was a Thursday (weekday 4 with Sunday = 0).
  const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;
  return weekday != 0 && weekday != 6;
}

std::string day_of(std::int64_t unix_seconds) { return day_text(day_number_of(unix_seconds)); }

std::int64_t day_number_of(std::int64_t unix_seconds) {
  // Rounds down, not toward zero: -1 second gives (-1 - 86399) / 86400 = -1, the day before the
  // epoch.
  return unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
}

std::optional<std::int64_t> parse_instant(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return std::nullopt;
  bool all_digits = true;
  for (char c : text) all_digits = all_digits && c >= '0' && c <= '9';
  // Up to 12 digits are read as Unix seconds, so "2024" means 2024 seconds, not a year. Longer
  // digit strings fail the dash check below.
  if (all_digits && text.size() <= 12) return std::stoll(std::string(text));
  auto day = read_date_prefix(text);
  if (!day) return std::nullopt;
  // A date alone means midnight UTC of that day.
  if (text.size() == 10) return *day * 86400;
  auto time = read_time_suffix(text);
  if (!time) return std::nullopt;
  return *day * 86400 + *time;
}

bool is_valid_trade_time(std::string_view text) {
  // Stricter than parse_instant: only 'T' may separate date and time, and a zone is required.
  return read_date_prefix(text) && text.size() > 19 && text[10] == 'T' && read_time_suffix(text);
}

}  // namespace tarnvelle::server
