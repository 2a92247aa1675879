// Calendar arithmetic (proleptic Gregorian, years 1 to 9999), the text forms of Date, Time and
// DateTime, and the system clock. Not for display masks or localised month names: those belong to
// the DataWindow's display formats.
#include "platform/runtime/datetime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/runtime/error.h"

namespace platform::rt {
namespace {

constexpr std::int64_t us_per_second = 1000000;
constexpr std::int64_t us_per_day = 86400 * us_per_second;
// days_from_civil(1, 1, 1): the epoch below is 1970-01-01, the day numbers start at 0001-01-01.
constexpr std::int64_t epoch_shift = 719162;
constexpr std::int64_t max_day_number = 3652058;  // 9999-12-31

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date, valid for any year (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads min..max digits at `i`; false when there are fewer than `min`.
bool read_number(std::string_view s, std::size_t& i, int min, int max, int& out) {
  int n = 0, v = 0;
  while (i < s.size() && n < max && is_digit(s[i])) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n < min) return false;
  out = v;
  return true;
}

// A date at the start of `s`; `i` is left just after it. Forms: yyyy-mm-dd, yyyy/mm/dd,
// dd/mm/yyyy (month and day with one or two digits).
std::optional<Date> read_date(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  int a = 0, b = 0, c = 0;
  if (!read_number(s, i, 1, 4, a)) return std::nullopt;
  std::size_t first_len = i - start;
  if (i >= s.size() || (s[i] != '-' && s[i] != '/')) return std::nullopt;
  char sep = s[i++];
  if (!read_number(s, i, 1, 2, b)) return std::nullopt;
  if (i >= s.size() || s[i] != sep) return std::nullopt;
  ++i;
  Date d;
  if (first_len == 4) {
    if (!read_number(s, i, 1, 2, c)) return std::nullopt;
    d = Date{a, b, c};
  } else {
    if (sep != '/' || first_len > 2 || !read_number(s, i, 4, 4, c)) return std::nullopt;
    d = Date{c, b, a};
  }
  if (i < s.size() && is_digit(s[i])) return std::nullopt;
  if (!d.valid()) return std::nullopt;
  return d;
}

std::optional<Time> read_time(std::string_view s) {
  std::size_t i = 0;
  Time t;
  if (!read_number(s, i, 1, 2, t.hour)) return std::nullopt;
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  if (!read_number(s, i, 2, 2, t.minute)) return std::nullopt;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!read_number(s, i, 2, 2, t.second)) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
      ++i;
      int digits = 0, us = 0;
      while (i < s.size() && is_digit(s[i]) && digits < 6) {
        us = us * 10 + (s[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0) return std::nullopt;
      for (int k = digits; k < 6; ++k) us *= 10;
      t.microsecond = us;
    }
  }
  if (i != s.size()) return std::nullopt;
  if (!t.valid()) return std::nullopt;
  return t;
}

// Splits "date<blanks or T>time"; the time part is empty for a date alone.
std::optional<std::pair<Date, std::string_view>> split_date_time(std::string_view text) {
  std::string_view s = trimmed(text);
  std::size_t i = 0;
  auto d = read_date(s, i);
  if (!d) return std::nullopt;
  if (i == s.size()) return std::make_pair(*d, std::string_view{});
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (is_blank(s[i])) {
    while (i < s.size() && is_blank(s[i])) ++i;
  } else {
    return std::nullopt;
  }
  std::string_view rest = s.substr(i);
  if (rest.empty()) return std::nullopt;
  return std::make_pair(*d, rest);
}

}  // namespace

bool Date::valid() const {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

std::optional<Date> Date::parse(std::string_view text) {
  auto parts = split_date_time(text);
  if (!parts) return std::nullopt;
  // A trailing time part is ignored but must be a time: "2024-01-05 garbage" is no date.
  if (!parts->second.empty() && !read_time(parts->second)) return std::nullopt;
  return parts->first;
}

namespace {

// Writes n (0 <= n < 10^width) as exactly `width` digits; texts of dates and times are written
// for every cell of exports and pages, so no printf.
char* put_digits(char* p, int n, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return p + width;
}

bool fits(int n, int limit) { return n >= 0 && n < limit; }

}  // namespace

std::string Date::to_string() const {
  char buf[32];
  if (fits(year, 10000) && fits(month, 100) && fits(day, 100)) {
    char* p = put_digits(buf, year, 4);
    *p++ = '-';
    p = put_digits(p, month, 2);
    *p++ = '-';
    p = put_digits(p, day, 2);
    return std::string(buf, static_cast<std::size_t>(p - buf));
  }
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::int64_t Date::day_number() const {
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + epoch_shift;
}

Date Date::from_day_number(std::int64_t n) { return civil_from_days(n - epoch_shift); }

Date Date::add_days(std::int64_t n) const {
  if (!valid()) throw RuntimeError("Invalid date " + to_string());
  std::int64_t base = day_number();
  if (n > max_day_number || n < -max_day_number || base + n < 0 || base + n > max_day_number)
    throw RuntimeError("Date out of range: " + to_string() + " plus " + std::to_string(n) + " days");
  return from_day_number(base + n);
}

int Date::day_of_week() const {
  // 0001-01-01 was a Monday (2).
  std::int64_t n = day_number();
  return static_cast<int>(((n + 1) % 7 + 7) % 7) + 1;
}

bool Time::valid() const {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         microsecond >= 0 && microsecond <= 999999;
}

std::optional<Time> Time::parse(std::string_view text) { return read_time(trimmed(text)); }

std::string Time::to_string() const {
  char buf[48];
  if (fits(hour, 100) && fits(minute, 100) && fits(second, 100) && fits(microsecond, 1000000)) {
    char* p = put_digits(buf, hour, 2);
    *p++ = ':';
    p = put_digits(p, minute, 2);
    *p++ = ':';
    p = put_digits(p, second, 2);
    *p++ = '.';
    p = put_digits(p, microsecond, 6);
    return std::string(buf, static_cast<std::size_t>(p - buf));
  }
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06d", hour, minute, second, microsecond);
  return buf;
}

std::int64_t Time::microseconds_of_day() const {
  return ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * us_per_second + microsecond;
}

Time Time::from_microseconds_of_day(std::int64_t us) {
  us = ((us % us_per_day) + us_per_day) % us_per_day;  // wraps around midnight
  Time t;
  t.microsecond = static_cast<int>(us % us_per_second);
  std::int64_t s = us / us_per_second;
  t.second = static_cast<int>(s % 60);
  t.minute = static_cast<int>((s / 60) % 60);
  t.hour = static_cast<int>(s / 3600);
  return t;
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
  auto parts = split_date_time(text);
  if (!parts) return std::nullopt;
  DateTime dt{parts->first, Time{}};
  if (!parts->second.empty()) {
    auto t = read_time(parts->second);
    if (!t) return std::nullopt;
    dt.time = *t;
  }
  return dt;
}

std::string DateTime::to_string() const { return date.to_string() + " " + time.to_string(); }

std::int64_t DateTime::microseconds() const {
  return date.day_number() * us_per_day + time.microseconds_of_day();
}

DateTime DateTime::from_microseconds(std::int64_t us) {
  std::int64_t day = floor_div(us, us_per_day);
  return DateTime{Date::from_day_number(day), Time::from_microseconds_of_day(us - day * us_per_day)};
}

DateTime DateTime::add_seconds(std::int64_t s) const {
  if (!valid()) throw RuntimeError("Invalid date-time " + to_string());
  constexpr std::int64_t max_seconds = (max_day_number + 1) * 86400;
  std::int64_t base = microseconds();
  if (s > max_seconds || s < -max_seconds)
    throw RuntimeError("DateTime out of range: " + to_string() + " plus " + std::to_string(s) + " seconds");
  std::int64_t r = base + s * us_per_second;
  if (r < 0 || r >= (max_day_number + 1) * us_per_day)
    throw RuntimeError("DateTime out of range: " + to_string() + " plus " + std::to_string(s) + " seconds");
  return from_microseconds(r);
}

DateTime SystemClock::now() const {
  auto now = std::chrono::system_clock::now();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(floor_div(us, us_per_second));
  std::tm local{};
  localtime_r(&secs, &local);
  DateTime dt;
  dt.date = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  dt.time = Time{local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                 static_cast<int>(us - static_cast<std::int64_t>(secs) * us_per_second)};
  return dt;
}

}  // namespace platform::rt
