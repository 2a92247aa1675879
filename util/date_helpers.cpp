// Date and time helpers without a database. See date_helpers.h.
#include "util/date_helpers.h"

#include <cstdio>
#include <vector>

#include "platform/runtime/strings.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
std::string four(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d", v);
  return b;
}
std::string iso_seconds(const rt::DateTime& v) {
  return four(v.date.year) + "-" + two(v.date.month) + "-" + two(v.date.day) + " " + two(v.time.hour) + ":" +
         two(v.time.minute) + ":" + two(v.time.second);
}
std::string oracle_literal(const rt::DateTime& v) {
  return "to_date ( '" + two(v.date.day) + "/" + two(v.date.month) + "/" + four(v.date.year) + " " + two(v.time.hour) +
         ":" + two(v.time.minute) + ":" + two(v.time.second) + "', 'dd/mm/yyyy hh24:mi:ss' ) ";
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A date of three numbers with one separator ('-' or '/'): year first (4 digits) or last.
std::optional<rt::Date> date_of(std::string_view s) {
  if (s.size() < 8 || s.size() > 10) return std::nullopt;
  const char sep = s.find('-') != std::string_view::npos ? '-' : '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 3) return std::nullopt;
  for (auto p : parts)
    if (!all_digits(p)) return std::nullopt;
  auto num = [](std::string_view p) { return std::stoi(std::string(p)); };
  rt::Date d;
  if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2) {
    d = {num(parts[0]), num(parts[1]), num(parts[2])};
  } else if (parts[2].size() == 4 && parts[0].size() <= 2 && parts[1].size() <= 2) {
    d = {num(parts[2]), num(parts[1]), num(parts[0])};
  } else {
    return std::nullopt;
  }
  if (!d.valid()) return std::nullopt;
  return d;
}

std::optional<rt::Time> time_of(std::string_view s) {
  if (s.empty() || s.size() > 15) return std::nullopt;
  auto t = rt::Time::parse(s);
  if (t && !t->valid()) return std::nullopt;
  return t;
}

bool is_digit(std::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

std::optional<rt::DateTime> search(const std::optional<std::string>& text, bool t_rule, const rt::Time& date_only) {
  if (!text) return std::nullopt;
  const std::string& s = *text;
  const bool has_t = t_rule && s.find('T') != std::string::npos;
  const std::int64_t n = rt::len(s);
  for (std::int64_t p = 4; p <= n; ++p) {
    const std::string date_part = rt::trim(rt::left(s, p));
    if (date_part.size() > 10) break;  // only grows from here
    const std::string time_part = rt::trim(rt::mid(s, p + (has_t ? 2 : 1)));
    const auto d = date_of(date_part);
    if (!d) continue;
    const auto t = time_of(time_part);
    if (!t) continue;
    if (is_digit(rt::mid(s, p, 1)) && is_digit(rt::mid(s, p + 1, 1))) continue;
    return rt::DateTime{*d, *t};
  }
  if (const auto d = date_of(rt::trim(s))) return rt::DateTime{*d, date_only};
  return std::nullopt;
}

}  // namespace

std::string datetime_literal(DbProduct product, const rt::DateTime& v) {
  switch (product) {
    case DbProduct::oracle:
      return oracle_literal(v);
    case DbProduct::sapdb: {
      char f[16];
      std::snprintf(f, sizeof f, "%06d", v.time.microsecond);
      return "'" + iso_seconds(v) + "." + f + "'";
    }
    case DbProduct::mssql:
    case DbProduct::other:
      break;
  }
  char f[16];
  std::snprintf(f, sizeof f, "%03d", v.time.microsecond / 1000);
  return "'" + iso_seconds(v) + "." + f + "'";
}

std::string database_literal(DbProduct product, const std::optional<rt::DateTime>& v) {
  if (!v) return " null ";
  if (product == DbProduct::sapdb) return "'" + iso_seconds(*v) + "'";
  return datetime_literal(product, *v);
}

std::optional<rt::DateTime> f_string_to_datetime(const std::optional<std::string>& p_sdatahora) {
  if (!p_sdatahora || p_sdatahora->empty()) return std::nullopt;
  const std::string& s = *p_sdatahora;
  const std::string day = rt::mid(s, 1, 2), month = rt::mid(s, 4, 2), year = rt::mid(s, 7, 4);
  if (!all_digits(day) || !all_digits(month) || !all_digits(year)) return std::nullopt;
  const rt::Date d{std::stoi(year), std::stoi(month), std::stoi(day)};
  if (!d.valid()) return std::nullopt;
  const std::string time_text = rt::trim(rt::mid(s, 11));
  rt::Time t;
  if (!time_text.empty()) {
    const auto parsed = time_of(time_text);
    if (!parsed) return std::nullopt;
    t = *parsed;
  }
  return rt::DateTime{d, t};
}

std::optional<rt::DateTime> f_convertstringtodatetime(const std::optional<std::string>& as_datetime) {
  return search(as_datetime, true, rt::Time{});
}

std::optional<rt::DateTime> datetime_from_string(const std::optional<std::string>& as_datetime) {
  return search(as_datetime, false, rt::Time{});
}

rt::DateTime relativetime(const rt::DateTime& dthr, const rt::Time& time_diff, std::int32_t days_diff, bool subtract) {
  const int sign = subtract ? -1 : 1;
  std::int64_t days = static_cast<std::int64_t>(days_diff) * sign;
  int h = dthr.time.hour, m = dthr.time.minute;
  int s = dthr.time.second + sign * time_diff.second;
  if (s > 59) {
    ++m;
    s -= 60;
  } else if (s < 0) {
    --m;
    s += 60;
  }
  m += sign * time_diff.minute;
  if (m > 59) {
    ++h;
    m -= 60;
  } else if (m < 0) {
    --h;
    m += 60;
  }
  h += sign * time_diff.hour;
  if (h > 23) {
    ++days;
    h -= 24;
  } else if (h < 0) {
    --days;
    h += 24;
  }
  return rt::DateTime{dthr.date.add_days(days), rt::Time{h, m, s, dthr.time.microsecond}};
}

rt::DateTime relativetime(const rt::DateTime& adthr, std::int32_t seconds) {
  const std::int64_t a = seconds < 0 ? -static_cast<std::int64_t>(seconds) : seconds;
  const rt::Time diff{static_cast<int>(a % 86400 / 3600), static_cast<int>(a % 3600 / 60), static_cast<int>(a % 60), 0};
  return relativetime(adthr, diff, static_cast<std::int32_t>(a / 86400), seconds < 0);
}

std::int64_t secondsafter(const rt::DateTime& start, const rt::DateTime& end) {
  auto tod = [](const rt::Time& t) { return static_cast<std::int64_t>(t.hour) * 3600 + t.minute * 60 + t.second; };
  return (end.date.day_number() - start.date.day_number()) * 86400 + tod(end.time) - tod(start.time);
}

std::string f_get_utc() { return "-03:00"; }

std::string f_get_utc(const std::string& p_sfullnome, bool p_blowercase) {
  std::vector<std::string> words;
  f_split(rt::trim(p_sfullnome), " ", words);
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].empty()) continue;
    if (first < 0) first = static_cast<std::int64_t>(i);
    last = static_cast<std::int64_t>(i);
  }
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string w = words[i];
    if (w.empty()) continue;
    const std::string l = rt::lower(rt::trim(w));
    const bool particle = l == "de" || l == "da" || l == "do" || l == "dos" || l == "das";
    const auto idx = static_cast<std::int64_t>(i);
    if (particle) {
      if (p_blowercase) w = rt::lower(w);
    } else if (idx != first && idx != last) {
      w = rt::upper(rt::left(w, 1)) + ".";
    } else if (p_blowercase) {
      w = rt::upper(rt::left(w, 1)) + rt::lower(rt::mid(w, 2));
    }
    if (!out.empty()) out += ' ';
    out += w;
  }
  return rt::trim(out);
}

}  // namespace quorin
