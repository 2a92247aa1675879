// Tests of Date, Time and DateTime: validity and leap years, day numbers and weekdays, text forms
// in and out, and calendar arithmetic at the edges of the supported range.
#include "platform/runtime/datetime.h"

#include <gtest/gtest.h>

#include "platform/runtime/error.h"

namespace platform::rt {
namespace {

TEST(Date, ValidityFollowsTheGregorianCalendar) {
  struct Case {
    Date d;
    bool valid;
    const char* what;
  } cases[] = {
      {{2024, 2, 29}, true, "leap year divisible by 4"},
      {{2023, 2, 29}, false, "common year"},
      {{1900, 2, 29}, false, "century not divisible by 400"},
      {{2000, 2, 29}, true, "century divisible by 400"},
      {{1600, 2, 29}, true, "proleptic 1600"},
      {{2023, 4, 31}, false, "April has 30 days"},
      {{2023, 12, 31}, true, "last day of the year"},
      {{2023, 13, 1}, false, "month 13"},
      {{2023, 0, 1}, false, "month 0"},
      {{2023, 1, 0}, false, "day 0"},
      {{1, 1, 1}, true, "first supported day"},
      {{9999, 12, 31}, true, "last supported day"},
      {{0, 12, 31}, false, "year 0"},
      {{10000, 1, 1}, false, "year 10000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.d.valid(), c.valid) << c.what;
}

TEST(Date, DayNumbersRoundTripOverTheWholeRange) {
  EXPECT_EQ((Date{1, 1, 1}.day_number()), 0);
  EXPECT_EQ((Date{1, 1, 2}.day_number()), 1);
  EXPECT_EQ((Date{1970, 1, 1}.day_number()), 719162);
  EXPECT_EQ((Date{9999, 12, 31}.day_number()), 3652058);
  // Every day from year 1 to 9999: the number goes up by one and converts back to the same date.
  Date prev = Date::from_day_number(0);
  EXPECT_EQ(prev, (Date{1, 1, 1}));
  for (std::int64_t n = 1; n <= 3652058; ++n) {
    Date d = Date::from_day_number(n);
    ASSERT_TRUE(d.valid()) << n;
    ASSERT_LT(prev, d) << n;
    ASSERT_EQ(d.day_number(), n) << d.to_string();
    prev = d;
  }
  EXPECT_EQ(prev, (Date{9999, 12, 31}));
}

TEST(Date, DayOfWeekStartsOnSunday) {
  struct Case {
    Date d;
    int dow;
    const char* what;
  } cases[] = {
      {{1, 1, 1}, 2, "0001-01-01 was a Monday"},
      {{1970, 1, 1}, 5, "Thursday"},
      {{2000, 2, 29}, 3, "Tuesday"},
      {{2024, 3, 3}, 1, "Sunday"},
      {{2024, 3, 9}, 7, "Saturday"},
      {{9999, 12, 31}, 6, "Friday"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.d.day_of_week(), c.dow) << c.what;
}

TEST(Date, AddDaysCrossesMonthsYearsAndLeapDays) {
  struct Case {
    Date from;
    std::int64_t days;
    Date to;
    const char* what;
  } cases[] = {
      {{2024, 2, 28}, 1, {2024, 2, 29}, "into a leap day"},
      {{2023, 2, 28}, 1, {2023, 3, 1}, "no leap day"},
      {{2023, 12, 31}, 1, {2024, 1, 1}, "new year"},
      {{2024, 3, 1}, -1, {2024, 2, 29}, "backwards over a leap day"},
      {{2024, 1, 1}, 366, {2025, 1, 1}, "whole leap year"},
      {{2024, 5, 10}, 0, {2024, 5, 10}, "no change"},
      {{1, 1, 1}, 3652058, {9999, 12, 31}, "whole range"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from.add_days(c.days), c.to) << c.what;
  EXPECT_THROW((Date{9999, 12, 31}.add_days(1)), RuntimeError);
  EXPECT_THROW((Date{1, 1, 1}.add_days(-1)), RuntimeError);
  EXPECT_THROW((Date{2000, 1, 1}.add_days(INT64_MAX)), RuntimeError);
  EXPECT_THROW((Date{2000, 1, 1}.add_days(INT64_MIN)), RuntimeError);
  EXPECT_THROW((Date{2023, 2, 29}.add_days(1)), RuntimeError) << "no arithmetic on an invalid date";
  EXPECT_THROW((DateTime{{2023, 1, 1}, {24, 0, 0, 0}}.add_seconds(1)), RuntimeError);
}

TEST(Date, ParsesTheAcceptedForms) {
  struct Case {
    const char* text;
    std::optional<Date> date;
    const char* what;
  } cases[] = {
      {"2024-03-05", Date{2024, 3, 5}, "iso"},
      {"2024/03/05", Date{2024, 3, 5}, "slashes"},
      {"05/03/2024", Date{2024, 3, 5}, "day first"},
      {"5/3/2024", Date{2024, 3, 5}, "day first, single digits"},
      {"2024-3-5", Date{2024, 3, 5}, "single-digit month and day"},
      {"  2024-03-05 ", Date{2024, 3, 5}, "blanks around"},
      {"2024-03-05 10:20:30", Date{2024, 3, 5}, "time part ignored"},
      {"2024-03-05T10:20:30.5", Date{2024, 3, 5}, "T and fraction ignored"},
      {"2024-02-30", std::nullopt, "no such day"},
      {"2023-02-29", std::nullopt, "no leap day"},
      {"2024-03-05 garbage", std::nullopt, "trailing text that is no time"},
      {"2024-03-05x", std::nullopt, "letter after the date"},
      {"2024-03/05", std::nullopt, "mixed separators"},
      {"05-03-2024", std::nullopt, "day first with dashes"},
      {"20240305", std::nullopt, "no separators"},
      {"0000-01-01", std::nullopt, "year 0"},
      {"12024-01-01", std::nullopt, "five-digit year"},
      {"2024-001-01", std::nullopt, "three-digit month"},
      {"", std::nullopt, "empty"},
      {"--", std::nullopt, "separators only"},
  };
  for (const auto& c : cases) EXPECT_EQ(Date::parse(c.text), c.date) << c.what;
  EXPECT_EQ((Date{7, 3, 5}.to_string()), "0007-03-05");
  EXPECT_EQ((Date{2024, 12, 31}.to_string()), "2024-12-31");
}

TEST(Time, ParsesPrintsAndCountsMicroseconds) {
  struct Case {
    const char* text;
    std::optional<Time> time;
    const char* what;
  } cases[] = {
      {"10:20", Time{10, 20, 0, 0}, "hours and minutes"},
      {"10:20:30", Time{10, 20, 30, 0}, "seconds"},
      {"9:05:00", Time{9, 5, 0, 0}, "single-digit hour"},
      {"10:20:30.5", Time{10, 20, 30, 500000}, "one fraction digit is tenths"},
      {"10:20:30.000001", Time{10, 20, 30, 1}, "six fraction digits"},
      {"23:59:59.999999", Time{23, 59, 59, 999999}, "last instant"},
      {" 00:00 ", Time{0, 0, 0, 0}, "blanks around"},
      {"24:00", std::nullopt, "hour 24"},
      {"10:60", std::nullopt, "minute 60"},
      {"10:20:60", std::nullopt, "second 60"},
      {"10:2", std::nullopt, "one-digit minute"},
      {"10:20:30.", std::nullopt, "point without digits"},
      {"10:20:30.1234567", std::nullopt, "seven fraction digits"},
      {"10", std::nullopt, "hour alone"},
      {"10:20 pm", std::nullopt, "trailing text"},
      {"", std::nullopt, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(Time::parse(c.text), c.time) << c.what;
  EXPECT_EQ((Time{7, 5, 3, 42}.to_string()), "07:05:03.000042");
  EXPECT_EQ((Time{23, 59, 59, 999999}.microseconds_of_day()), 86399999999);
  EXPECT_EQ(Time::from_microseconds_of_day(86399999999), (Time{23, 59, 59, 999999}));
  EXPECT_EQ(Time::from_microseconds_of_day(86400000000), (Time{0, 0, 0, 0}));  // wraps
  EXPECT_EQ(Time::from_microseconds_of_day(-1), (Time{23, 59, 59, 999999}));
}

TEST(DateTime, ParsesPrintsAndAddsSeconds) {
  struct Case {
    const char* text;
    std::optional<DateTime> dt;
    const char* what;
  } cases[] = {
      {"2024-03-05 10:20:30.123456", DateTime{{2024, 3, 5}, {10, 20, 30, 123456}}, "full"},
      {"2024-03-05T10:20", DateTime{{2024, 3, 5}, {10, 20, 0, 0}}, "T separator"},
      {"2024-03-05   10:20", DateTime{{2024, 3, 5}, {10, 20, 0, 0}}, "several blanks"},
      {"05/03/2024 10:20:30", DateTime{{2024, 3, 5}, {10, 20, 30, 0}}, "day first"},
      {"2024-03-05", DateTime{{2024, 3, 5}, {0, 0, 0, 0}}, "date alone is midnight"},
      {"2024-03-05 25:00", std::nullopt, "bad time"},
      {"2024-03-05T", std::nullopt, "T without time"},
      {"2024-03-05 10:20 x", std::nullopt, "trailing text"},
      {"10:20:30", std::nullopt, "time alone"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTime::parse(c.text), c.dt) << c.what;

  DateTime dt{{2024, 12, 31}, {23, 59, 59, 500000}};
  EXPECT_EQ(dt.to_string(), "2024-12-31 23:59:59.500000");
  EXPECT_EQ(dt.add_seconds(1), (DateTime{{2025, 1, 1}, {0, 0, 0, 500000}}));
  EXPECT_EQ(dt.add_seconds(-86400), (DateTime{{2024, 12, 30}, {23, 59, 59, 500000}}));
  EXPECT_EQ(DateTime::from_microseconds(dt.microseconds()), dt);
  EXPECT_EQ((DateTime{{1, 1, 1}, {0, 0, 0, 0}}.microseconds()), 0);
  DateTime last{{9999, 12, 31}, {23, 59, 59, 999999}};
  EXPECT_EQ(DateTime::from_microseconds(last.microseconds()), last);
  EXPECT_THROW(last.add_seconds(1), RuntimeError);
  EXPECT_THROW((DateTime{{1, 1, 1}, {0, 0, 0, 0}}.add_seconds(-1)), RuntimeError);
  EXPECT_THROW(dt.add_seconds(INT64_MAX), RuntimeError);
  EXPECT_THROW(dt.add_seconds(INT64_MIN), RuntimeError);
  EXPECT_LT((DateTime{{2024, 1, 1}, {23, 0, 0, 0}}), (DateTime{{2024, 1, 2}, {0, 0, 0, 0}}));
}

TEST(SystemClock, GivesAValidLocalTime) {
  // Only the shape is checked: the machine's clock is not under the test's control.
  DateTime now = SystemClock().now();
  EXPECT_TRUE(now.valid());
  EXPECT_GE(now.date.year, 2000);
}

}  // namespace
}  // namespace platform::rt
