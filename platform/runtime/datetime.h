// The runtime's Date, Time and DateTime (microsecond precision), their text forms and calendar
// arithmetic. Texts exchanged with pages use "yyyy-mm-dd", "hh:mm:ss.ffffff" and
// "yyyy-mm-dd hh:mm:ss.ffffff".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::rt {

struct Date {
  int year = 1900;
  int month = 1;
  int day = 1;

  // Years 1 to 9999 of the proleptic Gregorian calendar.
  bool valid() const;
  // "yyyy-mm-dd"; also "yyyy/mm/dd", "dd/mm/yyyy" and "yyyy-mm-dd" followed by a time part that is
  // ignored. nullopt for a text that is no valid date.
  static std::optional<Date> parse(std::string_view text);
  std::string to_string() const;  // "yyyy-mm-dd"

  // Days since 0001-01-01 (which is day 0); and back.
  std::int64_t day_number() const;
  static Date from_day_number(std::int64_t n);
  Date add_days(std::int64_t n) const;  // relativedate
  // 1 = Sunday ... 7 = Saturday, as the runtime's DayNumber.
  int day_of_week() const;

  auto operator<=>(const Date&) const = default;
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;

  bool valid() const;
  // "hh:mm", "hh:mm:ss", "hh:mm:ss.f" up to six fraction digits. nullopt otherwise.
  static std::optional<Time> parse(std::string_view text);
  std::string to_string() const;  // "hh:mm:ss.ffffff"
  std::int64_t microseconds_of_day() const;
  static Time from_microseconds_of_day(std::int64_t us);

  auto operator<=>(const Time&) const = default;
};

struct DateTime {
  Date date;
  Time time;

  bool valid() const { return date.valid() && time.valid(); }
  // A date, then blanks or a letter T, then a time; a date alone is midnight.
  static std::optional<DateTime> parse(std::string_view text);
  std::string to_string() const;  // "yyyy-mm-dd hh:mm:ss.ffffff"
  // Microseconds since 0001-01-01 00:00:00, and back.
  std::int64_t microseconds() const;
  static DateTime from_microseconds(std::int64_t us);
  DateTime add_seconds(std::int64_t s) const;

  auto operator<=>(const DateTime&) const = default;
};

// The machine's local clock. Business code reads time through a Clock so tests can inject one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

// The system clock in local time.
class SystemClock : public Clock {
 public:
  DateTime now() const override;
};

}  // namespace platform::rt
