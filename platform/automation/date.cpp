// Calendar arithmetic for DATE. Kept free of the runtime's implementation: only the runtime's
// plain Date / Time / DateTime fields are used, with civil-day arithmetic of our own.
#include "platform/automation/date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform::automation {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kUsPerDay = 86'400'000'000;

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

rt::Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return rt::Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-30, day 0 of the automation calendar.
constexpr std::int64_t kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

bool valid_date(const rt::Date& d) {
  return d.year >= kMinAutomationYear && d.year <= kMaxAutomationYear && d.month >= 1 &&
         d.month <= 12 && d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

bool valid_time(const rt::Time& t) {
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
         t.second < 60 && t.microsecond >= 0 && t.microsecond < 1'000'000;
}

std::int64_t day_index(const rt::Date& d) {
  return days_from_civil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day)) +
         kEpochOffset;
}

std::int64_t us_of_day(const rt::Time& t) {
  return ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1'000'000 +
         t.microsecond;
}

// A day index and the microseconds into that day as a DATE.
DATE compose(std::int64_t day, std::int64_t us) {
  const double fraction = static_cast<double>(us) / static_cast<double>(kUsPerDay);
  const double whole = static_cast<double>(day);
  return day >= 0 ? whole + fraction : whole - fraction;
}

// Day index and milliseconds of day, rounded; false outside the range.
bool decompose(DATE d, std::int64_t& day, std::int64_t& ms) {
  if (!std::isfinite(d)) return false;
  const double whole = std::trunc(d);
  // Range check before the integer conversion.
  if (whole < -700000.0 || whole > 3000000.0) return false;
  day = static_cast<std::int64_t>(whole);
  ms = std::llround(std::fabs(d - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += 1;
  }
  const rt::Date date = civil_from_days(day - kEpochOffset);
  return date.year >= kMinAutomationYear && date.year <= kMaxAutomationYear;
}

rt::Time time_from_ms(std::int64_t ms) {
  rt::Time t;
  t.hour = static_cast<int>(ms / 3'600'000);
  t.minute = static_cast<int>(ms / 60'000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.microsecond = static_cast<int>(ms % 1000 * 1000);
  return t;
}

}  // namespace

std::optional<DATE> to_automation_date(const rt::Date& d) {
  if (!valid_date(d)) return std::nullopt;
  return compose(day_index(d), 0);
}

std::optional<DATE> to_automation_date(const rt::DateTime& dt) {
  if (!valid_date(dt.date) || !valid_time(dt.time)) return std::nullopt;
  return compose(day_index(dt.date), us_of_day(dt.time));
}

std::optional<DATE> to_automation_date(const rt::Time& t) {
  if (!valid_time(t)) return std::nullopt;
  return compose(0, us_of_day(t));
}

std::optional<rt::DateTime> to_rt_datetime(DATE d) {
  std::int64_t day = 0, ms = 0;
  if (!decompose(d, day, ms)) return std::nullopt;
  return rt::DateTime{civil_from_days(day - kEpochOffset), time_from_ms(ms)};
}

std::optional<rt::Date> to_rt_date(DATE d) {
  auto dt = to_rt_datetime(d);
  if (!dt) return std::nullopt;
  return dt->date;
}

std::optional<rt::Time> to_rt_time(DATE d) {
  auto dt = to_rt_datetime(d);
  if (!dt) return std::nullopt;
  return dt->time;
}

std::optional<std::string> format_automation_date(DATE d) {
  std::int64_t day = 0, ms = 0;
  if (!decompose(d, day, ms)) return std::nullopt;
  const rt::Date date = civil_from_days(day - kEpochOffset);
  const rt::Time t = time_from_ms(ms);
  char buf[64];
  std::string out;
  if (day != 0 || ms == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    out = buf;
  }
  if (ms != 0) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    out += buf;
    if (t.microsecond) {
      std::snprintf(buf, sizeof buf, ".%03d", t.microsecond / 1000);
      out += buf;
    }
  }
  return out;
}

namespace {

struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool at_end() const { return i >= s.size(); }
  bool eat(char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  // Between min and max digits; the value in `out`.
  bool digits(int min, int max, int& out, int* count = nullptr) {
    int n = 0;
    out = 0;
    while (n < max && i < s.size() && s[i] >= '0' && s[i] <= '9') {
      out = out * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    if (count) *count = n;
    return n >= min;
  }
};

bool parse_time(Cursor& c, rt::Time& t) {
  if (!c.digits(1, 2, t.hour) || !c.eat(':') || !c.digits(2, 2, t.minute)) return false;
  if (c.eat(':')) {
    if (!c.digits(2, 2, t.second)) return false;
    if (c.eat('.')) {
      int frac = 0, n = 0;
      if (!c.digits(1, 6, frac, &n)) return false;
      for (; n < 6; ++n) frac *= 10;
      t.microsecond = frac;
    }
  }
  return valid_time(t);
}

bool parse_date(Cursor& c, rt::Date& d) {
  const std::size_t start = c.i;
  int a = 0, b = 0, e = 0, na = 0;
  if (!c.digits(1, 4, a, &na)) return false;
  if (na == 4 && (c.eat('-') || c.eat('/'))) {
    const char sep = c.s[c.i - 1];
    if (!c.digits(1, 2, b) || !c.eat(sep) || !c.digits(1, 2, e)) return false;
    d = rt::Date{a, b, e};
  } else if (na <= 2 && c.eat('/')) {
    if (!c.digits(1, 2, b) || !c.eat('/') || !c.digits(4, 4, e)) return false;
    d = rt::Date{e, b, a};
  } else {
    c.i = start;
    return false;
  }
  return valid_date(d);
}

}  // namespace

std::optional<DATE> parse_automation_date(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  Cursor c{text};
  rt::Date d;
  rt::Time t;
  if (parse_date(c, d)) {
    if (c.at_end()) return to_automation_date(d);
    if (!c.eat('T')) {
      if (!c.eat(' ')) return std::nullopt;
      while (c.eat(' ')) {
      }
    }
    if (!parse_time(c, t) || !c.at_end()) return std::nullopt;
    return to_automation_date(rt::DateTime{d, t});
  }
  c = Cursor{text};
  if (parse_time(c, t) && c.at_end()) return to_automation_date(t);
  return std::nullopt;
}

}  // namespace platform::automation
