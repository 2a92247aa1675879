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

// Day 0 of the automation calendar, 1899-12-30, as the runtime's day number; the calendar
// arithmetic itself is the runtime's.
const std::int64_t kAutomationEpoch = rt::Date{1899, 12, 30}.day_number();

rt::Date civil_from_index(std::int64_t day) { return rt::Date::from_day_number(day + kAutomationEpoch); }

bool valid_date(const rt::Date& d) {
  return d.year >= kMinAutomationYear && d.year <= kMaxAutomationYear && d.valid();
}

bool valid_time(const rt::Time& t) { return t.valid(); }

std::int64_t day_index(const rt::Date& d) { return d.day_number() - kAutomationEpoch; }

// 9999-12-31, the last day of the range.
const std::int64_t kLastDayIndex = day_index(rt::Date{kMaxAutomationYear, 12, 31});

std::int64_t us_of_day(const rt::Time& t) { return t.microseconds_of_day(); }

// A day index and the microseconds into that day as a DATE.
DATE compose(std::int64_t day, std::int64_t us) {
  const double fraction = static_cast<double>(us) / static_cast<double>(kUsPerDay);
  const double whole = static_cast<double>(day);
  const DATE d = day >= 0 ? whole + fraction : whole - fraction;
  // Far from day 0 a double cannot hold a time a few microseconds before midnight: the sum
  // rounds to a whole day. That is meant as the next midnight (a negative day would otherwise
  // land a day early), except on the last day of the range, which keeps its last instant.
  if (us > 0 && std::fabs(d) >= std::fabs(whole) + 1) {
    if (day >= kLastDayIndex) return std::nextafter(whole + 1, whole);
    return static_cast<double>(day + 1);
  }
  return d;
}

// Day index and milliseconds of day, rounded; false outside the range.
bool decompose(DATE d, std::int64_t& day, std::int64_t& ms) {
  if (!std::isfinite(d)) return false;
  const double whole = std::trunc(d);
  // Range check before the integer conversion.
  if (whole < -700000.0 || whole > 3000000.0) return false;
  day = static_cast<std::int64_t>(whole);
  ms = std::llround(std::fabs(d - whole) * static_cast<double>(kMsPerDay));
  const rt::Date date = civil_from_index(day);
  if (date.year < kMinAutomationYear || date.year > kMaxAutomationYear) return false;
  if (ms >= kMsPerDay) {
    if (civil_from_index(day + 1).year > kMaxAutomationYear) {
      // The last instants of 9999-12-31 stay on that day (its last millisecond) instead of
      // rounding into a year no runtime date holds.
      ms = kMsPerDay - 1;
    } else {
      ms -= kMsPerDay;
      day += 1;
    }
  }
  return true;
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
  return rt::DateTime{civil_from_index(day), time_from_ms(ms)};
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
  const rt::Date date = civil_from_index(day);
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
