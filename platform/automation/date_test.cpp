// DATE <-> runtime dates: the automation calendar, negative dates and the millisecond rounding.
#include "platform/automation/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace platform::automation {
namespace {

rt::DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return rt::DateTime{rt::Date{y, mo, d}, rt::Time{h, mi, s, us}};
}

struct Case {
  rt::DateTime value;
  DATE date;
  const char* what;
};

TEST(AutomationDate, KnownValues) {
  const Case cases[] = {
      {dt(1899, 12, 30), 0.0, "day 0"},
      {dt(1899, 12, 31), 1.0, "day 1"},
      {dt(1900, 1, 1), 2.0, "1900-01-01 is 2 (no phantom 1900-02-29 before March)"},
      {dt(1900, 3, 1), 61.0, "after February 1900"},
      {dt(2000, 1, 1), 36526.0, "2000-01-01"},
      {dt(1899, 12, 30, 6), 0.25, "a time on day 0"},
      {dt(1899, 12, 30, 12), 0.5, "noon on day 0"},
      {dt(1899, 12, 29), -1.0, "the day before day 0"},
      {dt(1899, 12, 29, 6), -1.25, "negative date: the fraction still adds time forward"},
      {dt(1899, 12, 28, 18), -2.75, "negative date, evening"},
      {dt(1800, 1, 1), -36522.0, "1800-01-01"},
      {dt(100, 1, 1), -657434.0, "lowest date"},
      {dt(9999, 12, 31), 2958465.0, "highest date"},
      {dt(2024, 2, 29, 18, 0), 45351.75, "leap day, evening"},
  };
  for (const auto& c : cases) {
    auto d = to_automation_date(c.value);
    ASSERT_TRUE(d) << c.what;
    EXPECT_DOUBLE_EQ(*d, c.date) << c.what;
    auto back = to_rt_datetime(c.date);
    ASSERT_TRUE(back) << c.what;
    EXPECT_EQ(*back, c.value) << c.what;
  }
}

TEST(AutomationDate, DateAndTimeAlone) {
  EXPECT_DOUBLE_EQ(*to_automation_date(rt::Date{1900, 1, 1}), 2.0);
  EXPECT_DOUBLE_EQ(*to_automation_date(rt::Time{18, 0, 0, 0}), 0.75);
  EXPECT_EQ(*to_rt_date(45351.75), (rt::Date{2024, 2, 29}));
  EXPECT_EQ(*to_rt_time(45351.75), (rt::Time{18, 0, 0, 0}));
  EXPECT_EQ(*to_rt_time(-1.25), (rt::Time{6, 0, 0, 0}));
}

TEST(AutomationDate, RoundsToTheNearestMillisecond) {
  // 0.4 ms goes down, 0.6 ms up; 23:59:59.9996 becomes the next midnight.
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(2020, 5, 17, 10, 0, 0, 400))),
            dt(2020, 5, 17, 10));
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(2020, 5, 17, 10, 0, 0, 600))),
            dt(2020, 5, 17, 10, 0, 0, 1000));
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(2020, 5, 17, 23, 59, 59, 999600))),
            dt(2020, 5, 18));
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(1899, 12, 29, 23, 59, 59, 999600))),
            dt(1899, 12, 30)) << "negative dates carry into the following day too";
}

// The last day of the range never rounds into the year 10000, which no runtime date holds: its
// last instants stay at 23:59:59.999, in every form the way back gives.
TEST(AutomationDate, LastInstantsOfTheRangeStayInIt) {
  const Case cases[] = {
      {dt(9999, 12, 31, 23, 59, 59, 999500), 0, "half a millisecond before the end"},
      {dt(9999, 12, 31, 23, 59, 59, 999999), 0, "the last microsecond"},
      {dt(9999, 12, 31, 23, 59, 59, 999000), 0, "the last millisecond itself"},
  };
  for (const Case& c : cases) {
    auto d = to_automation_date(c.value);
    ASSERT_TRUE(d) << c.what;
    auto back = to_rt_datetime(*d);
    ASSERT_TRUE(back) << c.what;
    EXPECT_EQ(*back, dt(9999, 12, 31, 23, 59, 59, 999000)) << c.what;
    EXPECT_EQ(to_rt_date(*d), (rt::Date{9999, 12, 31})) << c.what;
    EXPECT_EQ(format_automation_date(*d), "9999-12-31 23:59:59.999") << c.what;
  }
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(9999, 12, 30, 23, 59, 59, 999600))), dt(9999, 12, 31))
      << "the day before still carries into the last day";
  EXPECT_FALSE(to_rt_datetime(2958466.0)) << "the year 10000 itself stays outside";
  EXPECT_EQ(*to_rt_datetime(*to_automation_date(dt(100, 1, 1, 23, 59, 59, 999999))), dt(100, 1, 2))
      << "at the far negative end a time just before midnight is the next midnight, not a day early";
}

TEST(AutomationDate, WholeMillisecondsRoundTripOverTheRange) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> year(100, 9999), month(1, 12), day(1, 28), ms(0, 86'399'999);
  for (int i = 0; i < 20000; ++i) {
    const int m = ms(rng);
    const auto v = dt(year(rng), month(rng), day(rng), m / 3'600'000, m / 60'000 % 60,
                      m / 1000 % 60, m % 1000 * 1000);
    auto d = to_automation_date(v);
    ASSERT_TRUE(d);
    auto back = to_rt_datetime(*d);
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, v) << v.date.year << "-" << v.date.month << "-" << v.date.day << " ms " << m;
  }
  // The extremes of the day at both ends of the range.
  for (const auto& v : {dt(100, 1, 1, 23, 59, 59, 999000), dt(9999, 12, 31, 23, 59, 59, 999000),
                        dt(1899, 12, 29, 23, 59, 59, 999000), dt(1899, 12, 30, 0, 0, 0, 1000)})
    EXPECT_EQ(*to_rt_datetime(*to_automation_date(v)), v);
}

TEST(AutomationDate, OutOfRangeAndInvalidValues) {
  EXPECT_FALSE(to_automation_date(dt(99, 12, 31)));
  EXPECT_FALSE(to_automation_date(dt(2023, 2, 29)));
  EXPECT_FALSE(to_automation_date(dt(2024, 13, 1)));
  EXPECT_FALSE(to_automation_date(dt(2024, 1, 1, 24)));
  EXPECT_FALSE(to_automation_date(dt(2024, 1, 1, 0, 0, 0, 1'000'000)));
  EXPECT_FALSE(to_rt_datetime(NAN));
  EXPECT_FALSE(to_rt_datetime(INFINITY));
  EXPECT_FALSE(to_rt_datetime(2958466.0));
  EXPECT_FALSE(to_rt_datetime(2958465.99999999999)) << "rounds into the year 10000";
  EXPECT_FALSE(to_rt_datetime(-657435.0));
  EXPECT_FALSE(to_rt_datetime(1e300));
}

TEST(AutomationDate, TextForms) {
  struct TextCase {
    const char* text;
    DATE date;
    const char* formatted;  // null: same as text
  };
  const TextCase cases[] = {
      {"2024-02-29", 45351.0, nullptr},
      {"2024-02-29 18:00:00", 45351.75, nullptr},
      {"2024-02-29T18:00", 45351.75, "2024-02-29 18:00:00"},
      {"29/02/2024 18:00:00", 45351.75, "2024-02-29 18:00:00"},
      {"2024/02/29", 45351.0, "2024-02-29"},
      {"06:00:00", 0.25, nullptr},
      {"1899-12-30", 0.0, nullptr},
      {"1899-12-29 06:00:00", -1.25, nullptr},
      {"  2000-01-01 00:00:00.5 ", 36526.0 + 0.5 / 86400, "2000-01-01 00:00:00.500"},
  };
  for (const auto& c : cases) {
    auto d = parse_automation_date(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_NEAR(*d, c.date, 1e-9) << c.text;
    EXPECT_EQ(*format_automation_date(*d), c.formatted ? c.formatted : c.text) << c.text;
  }
  for (const char* bad : {"", "2024-02-30", "2024-1", "12", "25:00", "2024-01-01 x",
                          "2024-01-01 10:00:60", "1.5", "31/12/99"})
    EXPECT_FALSE(parse_automation_date(bad)) << bad;
}

}  // namespace
}  // namespace platform::automation
