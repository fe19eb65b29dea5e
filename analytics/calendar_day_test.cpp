/*
 * Table tests of parse_day's shape and calendar checks, and of day_of_week and is_business_day
 * against known weekdays, including years 0000 and 0001, where the year before January is 0 or
 * negative.
 */
#include "analytics/calendar_day.h"

#include <gtest/gtest.h>

namespace tarnvelle::calendar {
namespace {

TEST(CalendarDay, ValidityFollowsTheGregorianCalendar) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2024-01-31", true},  {"2024-02-29", true},  {"2000-02-29", true},
      {"1900-02-29", false}, {"2023-02-29", false}, {"2024-04-31", false},
      {"2024-13-01", false}, {"2024-00-10", false}, {"2024-01-00", false},
      {"2024-1-01", false},  {"2024/01/02", false}, {"2024-01-0x", false},
      {"+024-01-02", false}, {"2024-01-02 ", false}, {"", false},
      {"0000-01-01", true},  {"9999-12-31", true},
  };
  // Streaming the text names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(parse_day(c.text).has_value(), c.valid) << c.text;
}

TEST(CalendarDay, WeekdaysAndBusinessDays) {
  struct Case {
    const char* text;
    int weekday;
  } cases[] = {
      {"2024-01-01", 1}, {"2024-01-06", 6}, {"2024-01-07", 0}, {"2024-02-29", 4},
      {"2024-03-01", 5}, {"2000-01-01", 6}, {"1970-01-01", 4}, {"2100-03-01", 1},
      {"0000-01-01", 6}, {"0001-01-01", 1},
  };
  for (const auto& c : cases) {
    auto day = parse_day(c.text);
    // ASSERT ends the test at the first unparsed case, because the next line dereferences the
    // result.
    ASSERT_TRUE(day) << c.text;
    EXPECT_EQ(day_of_week(*day), c.weekday) << c.text;
    EXPECT_EQ(is_business_day(c.text), c.weekday != 0 && c.weekday != 6) << c.text;
  }
  // A correctly shaped day that does not exist is never a business day, because parsing fails
  // first.
  EXPECT_FALSE(is_business_day("2024-02-30"));
}

}  // namespace
}  // namespace tarnvelle::calendar
