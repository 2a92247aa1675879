// Display formats and edit masks: numbers, dates, times and strings under the engine's format
// pictures, and the reading of an edited text back through a mask.
#include "platform/dw/format.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/dw/syntax.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

// Format sections separated by ';' outside quotes and escapes.
std::vector<std::string_view> split_sections(std::string_view f) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\\' && !quoted) {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(f.substr(start));
  return out;
}

bool is_general(std::string_view f) {
  return f.empty() || iequals(f, "[general]");
}

// A section of literal text only (the null section, a zero section "none"), quotes removed.
std::string literal_text(std::string_view f) {
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 1 < f.size()) {
      out += f[++i];
    } else if (f[i] != '"') {
      out += f[i];
    }
  }
  return out;
}

// ---- numbers ------------------------------------------------------------------------------

struct NumItem {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;  // literal only
};

std::string format_number_section(const rt::Decimal& value, std::string_view f,
                                  const Regional& sym, bool sign) {
  std::vector<NumItem> items;
  bool thousands = false, percent = false, seen_point = false, seen_digit = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '0' || c == '#' || c == '?') {
      items.push_back({c == '#' ? NumItem::Hash : NumItem::Zero, {}});
      seen_digit = true;
    } else if (c == '.' && !seen_point) {
      items.push_back({NumItem::Point, {}});
      seen_point = true;
    } else if (c == ',' && seen_digit && !seen_point) {
      thousands = true;
    } else if (c == '"') {
      std::string lit;
      for (++i; i < f.size() && f[i] != '"'; ++i) lit += f[i];
      items.push_back({NumItem::Literal, lit});
    } else if (c == '\\' && i + 1 < f.size()) {
      items.push_back({NumItem::Literal, std::string(1, f[++i])});
    } else if (c == '[') {  // [Currency], [Red] ...: colours and names are not text
      while (i < f.size() && f[i] != ']') ++i;
    } else {
      if (c == '%') percent = true;
      items.push_back({NumItem::Literal, std::string(1, c)});
    }
  }
  if (!seen_digit) return literal_text(f);

  rt::Decimal v = value.abs();
  if (percent) v = v * rt::Decimal(100);
  int frac_places = 0, int_zeros = 0;
  bool after_point = false;
  for (const auto& it : items) {
    if (it.kind == NumItem::Point) after_point = true;
    if (it.kind == NumItem::Zero || it.kind == NumItem::Hash) {
      if (after_point) ++frac_places;
      else if (it.kind == NumItem::Zero) ++int_zeros;
    }
  }
  frac_places = std::min(frac_places, rt::Decimal::max_scale);
  // Digits from the plain text of the rounded value: no arithmetic that could overflow.
  const std::string plain = v.round(frac_places).to_string();
  const auto point = plain.find('.');
  std::string idig = plain.substr(0, point);
  std::string frac = point == std::string::npos ? std::string() : plain.substr(point + 1);
  if (static_cast<int>(frac.size()) > frac_places) frac.resize(frac_places);
  while (static_cast<int>(frac.size()) < frac_places) frac += '0';
  const bool zero = idig.find_first_not_of('0') == std::string::npos &&
                    frac.find_first_not_of('0') == std::string::npos;
  if (idig.find_first_not_of('0') == std::string::npos) idig.clear();
  while (static_cast<int>(idig.size()) < int_zeros) idig.insert(idig.begin(), '0');

  // Optional fraction digits ('#') drop trailing zeros.
  {
    int k = 0;
    after_point = false;
    std::vector<bool> required;
    for (const auto& it : items) {
      if (it.kind == NumItem::Point) after_point = true;
      else if (after_point && (it.kind == NumItem::Zero || it.kind == NumItem::Hash))
        required.push_back(it.kind == NumItem::Zero);
    }
    k = static_cast<int>(frac.size());
    while (k > 0 && frac[k - 1] == '0' && !required[k - 1]) --k;
    frac.resize(k);
  }
  if (thousands) {
    std::string g;
    const int n = static_cast<int>(idig.size());
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) g += sym.thousands;
      g += idig[i];
    }
    idig = g;
  }

  std::string out;
  bool int_written = false, point_written = false;
  std::size_t frac_pos = 0;
  after_point = false;
  for (const auto& it : items) {
    switch (it.kind) {
      case NumItem::Literal: out += it.text; break;
      case NumItem::Point:
        after_point = true;
        if (!int_written) { out += idig; int_written = true; }
        // A point with no fraction digit left is not shown ("#,##0.##" of 2 is "2").
        if (!frac.empty()) { out += sym.decimal; point_written = true; }
        break;
      case NumItem::Zero:
      case NumItem::Hash:
        if (!after_point) {
          if (!int_written) { out += idig; int_written = true; }
        } else if (point_written && frac_pos < frac.size()) {
          out += frac[frac_pos++];
        }
        break;
    }
  }
  if (!int_written) out += idig;
  if (sign && !zero) out.insert(out.begin(), '-');
  return out;
}

// ---- dates and times ----------------------------------------------------------------------

constexpr std::array<const char*, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> day_names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Tokens of a date/time picture: runs of one letter, quoted text, escapes.
struct DtToken {
  char letter = 0;  // 'd','m','y','h','s','f','a' (am/pm), 0 for literal
  int count = 0;
  std::string text;  // literal, or the am/pm spelling
};

std::vector<DtToken> tokenize_datetime(std::string_view f) {
  std::vector<DtToken> out;
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lc == 'a' && (iequals(f.substr(i, 5), "am/pm") || iequals(f.substr(i, 3), "a/p"))) {
      const std::size_t n = iequals(f.substr(i, 5), "am/pm") ? 5 : 3;
      out.push_back({'a', 1, std::string(f.substr(i, n))});
      i += n;
    } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 's' || lc == 'f') {
      std::size_t j = i;
      while (j < f.size() && std::tolower(static_cast<unsigned char>(f[j])) == lc) ++j;
      out.push_back({lc, static_cast<int>(j - i), {}});
      i = j;
    } else if (c == '"') {
      std::size_t j = i + 1;
      std::string lit;
      while (j < f.size() && f[j] != '"') lit += f[j++];
      out.push_back({0, 0, lit});
      i = j + 1;
    } else if (c == '\\' && i + 1 < f.size()) {
      out.push_back({0, 0, std::string(1, f[i + 1])});
      i += 2;
    } else if (c == '[') {
      while (i < f.size() && f[i] != ']') ++i;
      ++i;
    } else {
      out.push_back({0, 0, std::string(1, c)});
      ++i;
    }
  }
  // "m" means minutes right after an hour or right before seconds.
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k].letter != 'm' || out[k].count > 2) continue;
    bool minute = false;
    for (std::size_t p = k; p-- > 0;) {
      if (out[p].letter == 0) continue;
      minute = out[p].letter == 'h';
      break;
    }
    for (std::size_t n = k + 1; !minute && n < out.size(); ++n) {
      if (out[n].letter == 0) continue;
      minute = out[n].letter == 's';
      break;
    }
    if (minute) out[k].letter = 'n';
  }
  return out;
}

std::string format_dt(const rt::Date* d, const rt::Time* t, std::string_view f) {
  const auto tokens = tokenize_datetime(f);
  bool twelve = false;
  for (const auto& tk : tokens) twelve = twelve || tk.letter == 'a';
  const rt::Date date = d ? *d : rt::Date{};
  const rt::Time time = t ? *t : rt::Time{};
  std::string out;
  for (const auto& tk : tokens) {
    switch (tk.letter) {
      case 0: out += tk.text; break;
      case 'd':
        if (tk.count <= 2) out += pad(date.day, tk.count);
        else if (tk.count == 3) out += std::string(day_names[date.day_of_week() - 1]).substr(0, 3);
        else out += day_names[date.day_of_week() - 1];
        break;
      case 'm':
        if (tk.count <= 2) out += pad(date.month, tk.count);
        else if (tk.count == 3) out += std::string(month_names[date.month - 1]).substr(0, 3);
        else out += month_names[date.month - 1];
        break;
      case 'y':
        out += tk.count <= 2 ? pad(date.year % 100, 2) : pad(date.year, 4);
        break;
      case 'h': {
        int h = time.hour;
        if (twelve) { h %= 12; if (h == 0) h = 12; }
        out += pad(h, tk.count > 1 ? 2 : 1);
        break;
      }
      case 'n': out += pad(time.minute, tk.count > 1 ? 2 : 1); break;
      case 's': out += pad(time.second, tk.count > 1 ? 2 : 1); break;
      case 'f': out += pad(time.microsecond, 6).substr(0, std::min(tk.count, 6)); break;
      case 'a': {
        const bool pm = time.hour >= 12;
        const bool lower_case = std::islower(static_cast<unsigned char>(tk.text[0])) != 0;
        std::string s = tk.text.size() == 5 ? (pm ? "PM" : "AM") : (pm ? "P" : "A");
        out += lower_case ? rt::lower(s) : s;
        break;
      }
      default: break;
    }
  }
  return out;
}

// Digits at text[i...], at most `max` of them; -1 when none.
int read_digits(std::string_view text, std::size_t& i, int max) {
  int v = 0, n = 0;
  while (i < text.size() && n < max && std::isdigit(static_cast<unsigned char>(text[i]))) {
    v = v * 10 + (text[i] - '0');
    ++i;
    ++n;
  }
  return n == 0 ? -1 : v;
}

std::optional<rt::DateTime> parse_masked_datetime(std::string_view text, std::string_view mask,
                                                  bool& has_date, bool& has_time) {
  const auto tokens = tokenize_datetime(mask);
  rt::DateTime dt;
  dt.date = rt::Date{0, 0, 0};
  bool pm = false, ampm = false;
  std::size_t i = 0;
  has_date = has_time = false;
  for (const auto& tk : tokens) {
    while (tk.letter != 0 && i < text.size() && text[i] == ' ') ++i;
    switch (tk.letter) {
      case 0:
        // Literal separators must be there, except blanks.
        for (char c : tk.text) {
          if (i < text.size() && text[i] == c) ++i;
          else if (c != ' ') return std::nullopt;
        }
        break;
      case 'd': {
        if (tk.count >= 3) {  // day names are shown, not read
          while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
          break;
        }
        const int v = read_digits(text, i, 2);
        if (v < 0) return std::nullopt;
        dt.date.day = v;
        has_date = true;
        break;
      }
      case 'm': {
        if (tk.count >= 3) {
          int found = 0;
          for (int k = 0; k < 12 && !found; ++k) {
            const std::string name = tk.count == 3 ? std::string(month_names[k]).substr(0, 3)
                                                   : std::string(month_names[k]);
            if (iequals(text.substr(i, name.size()), name)) {
              found = k + 1;
              i += name.size();
            }
          }
          if (!found) return std::nullopt;
          dt.date.month = found;
        } else {
          const int v = read_digits(text, i, 2);
          if (v < 0) return std::nullopt;
          dt.date.month = v;
        }
        has_date = true;
        break;
      }
      case 'y': {
        const int v = read_digits(text, i, tk.count <= 2 ? 2 : 4);
        if (v < 0) return std::nullopt;
        // Two-digit years: 00 to 49 are this century, 50 to 99 the last one.
        dt.date.year = tk.count <= 2 ? (v < 50 ? 2000 + v : 1900 + v) : v;
        has_date = true;
        break;
      }
      case 'h': case 'n': case 's': {
        const int v = read_digits(text, i, 2);
        if (v < 0) return std::nullopt;
        (tk.letter == 'h' ? dt.time.hour : tk.letter == 'n' ? dt.time.minute : dt.time.second) = v;
        has_time = true;
        break;
      }
      case 'f': {
        // A mask may have more fraction digits than a time keeps: the digits past the
        // microsecond are read and dropped (not rounded into the next second).
        int v = 0, n = 0;
        while (i < text.size() && n < tk.count &&
               std::isdigit(static_cast<unsigned char>(text[i]))) {
          if (n < 6) v = v * 10 + (text[i] - '0');
          ++i;
          ++n;
        }
        for (; n < 6; ++n) v *= 10;
        dt.time.microsecond = v;
        break;
      }
      case 'a': {
        ampm = true;
        if (i < text.size() && (text[i] == 'p' || text[i] == 'P')) pm = true;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
        break;
      }
      default: break;
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  if (ampm) {
    if (dt.time.hour < 1 || dt.time.hour > 12) return std::nullopt;
    dt.time.hour = dt.time.hour % 12 + (pm ? 12 : 0);
  }
  if (!has_date) dt.date = rt::Date{};
  if ((has_date && !dt.date.valid()) || !dt.time.valid()) return std::nullopt;
  return dt;
}

}  // namespace

static std::string format_number_checked(const rt::Decimal& d, std::string_view format,
                                         const Regional& regional) {
  if (is_general(format)) return d.to_string();
  const auto sections = split_sections(format);
  if (d.is_negative() && sections.size() > 1 && !sections[1].empty())
    return format_number_section(d, sections[1], regional, false);
  if (d.is_zero() && sections.size() > 2 && !sections[2].empty())
    return format_number_section(d, sections[2], regional, false);
  if (is_general(sections[0])) return d.to_string();
  return format_number_section(d, sections[0], regional, d.is_negative());
}

std::string format_number(const rt::Decimal& d, std::string_view format,
                          const Regional& regional) {
  try {
    return format_number_checked(d, format, regional);
  } catch (const rt::RuntimeError&) {
    // A picture the value cannot take (a percentage beyond 28 digits): the plain number.
    return d.to_string();
  }
}


// The named pictures [ShortDate], [LongDate] and [Time] replaced by the regional ones.
static std::string expand_named(std::string_view f, const Regional& r) {
  std::string out;
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] == '[') {
      const auto close = f.find(']', i);
      if (close != std::string_view::npos) {
        const std::string_view name = f.substr(i, close - i + 1);
        const std::string* pic = iequals(name, "[shortdate]") ? &r.short_date
                                 : iequals(name, "[longdate]") ? &r.long_date
                                 : iequals(name, "[time]")     ? &r.time
                                                                 : nullptr;
        if (pic) {
          out += *pic;
          i = close + 1;
          continue;
        }
      }
    }
    out += f[i++];
  }
  return out;
}

std::string format_date(const rt::Date& d, std::string_view format, const Regional& regional) {
  const auto sections = split_sections(format);
  if (is_general(sections[0])) return d.to_string();
  return format_dt(&d, nullptr, expand_named(sections[0], regional));
}

std::string format_time(const rt::Time& t, std::string_view format, const Regional& regional) {
  const auto sections = split_sections(format);
  if (is_general(sections[0])) return rt::Value::time(t).to_string();
  return format_dt(nullptr, &t, expand_named(sections[0], regional));
}

std::string format_datetime(const rt::DateTime& dt, std::string_view format,
                            const Regional& regional) {
  const auto sections = split_sections(format);
  if (is_general(sections[0])) return rt::Value::datetime(dt).to_string();
  return format_dt(&dt.date, &dt.time, expand_named(sections[0], regional));
}

std::string format_string(std::string_view s, std::string_view format) {
  const auto sections = split_sections(format);
  const std::string_view f = sections[0];
  if (is_general(f) || f.find('@') == std::string_view::npos) return std::string(s);
  // Each '@' takes the next character of the value; characters left over follow the picture.
  std::string out;
  std::int64_t next = 0;
  const std::int64_t n = rt::len(s);
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '@') {
      if (next < n) out += rt::mid(s, next + 1, 1);
      ++next;
    } else if (f[i] == '\\' && i + 1 < f.size()) {
      out += f[++i];
    } else if (f[i] != '"') {
      out += f[i];
    }
  }
  if (next < n) out += rt::mid(s, next + 1);
  return out;
}

std::string format_value(const rt::Value& v, std::string_view format,
                         const Regional& regional) {
  if (v.is_null()) {
    const auto sections = split_sections(format);
    const std::size_t idx = rt::is_numeric_kind(v.kind()) ? 3 : 1;
    return sections.size() > idx ? literal_text(sections[idx]) : std::string();
  }
  switch (v.kind()) {
    case rt::Kind::Date: return format_date(v.as_date(), format, regional);
    case rt::Kind::Time: return format_time(v.as_time(), format, regional);
    case rt::Kind::DateTime: return format_datetime(v.as_datetime(), format, regional);
    case rt::Kind::String: return format_string(v.as_string(), format);
    default:
      if (v.is_numeric()) return format_number(v.to_decimal(), format, regional);
      return v.to_string();
  }
}

std::optional<rt::Value> parse_text(std::string_view text, rt::Kind kind, std::string_view mask,
                                    const Regional& regional) {
  if (kind == rt::Kind::String) return rt::Value::string(std::string(text));
  const std::string trimmed = rt::trim(text);
  if (trimmed.empty()) return rt::Value::null(kind);
  try {
    if (rt::is_numeric_kind(kind)) {
      std::string plain;
      bool percent = false;
      if (mask.empty()) {
        plain = trimmed;
      } else {
        percent = mask.find('%') != std::string_view::npos;
        for (char c : trimmed) {
          if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') plain += c;
          else if (c == regional.decimal) plain += '.';
          else if (c == regional.thousands || c == ' ' || c == '%' || c == '$') continue;
          else if (mask.find(c) == std::string_view::npos) return std::nullopt;
        }
      }
      auto d = rt::Decimal::parse(plain);
      if (!d) return std::nullopt;
      if (percent) *d = *d / rt::Decimal(100);
      return rt::Value::decimal(*d).convert_to(kind);
    }
    if (kind == rt::Kind::Date || kind == rt::Kind::Time || kind == rt::Kind::DateTime) {
      if (mask.empty()) {
        if (kind == rt::Kind::Date) {
          auto d = rt::Date::parse(trimmed);
          return d ? std::optional(rt::Value::date(*d)) : std::nullopt;
        }
        if (kind == rt::Kind::Time) {
          auto t = rt::Time::parse(trimmed);
          return t ? std::optional(rt::Value::time(*t)) : std::nullopt;
        }
        auto dt = rt::DateTime::parse(trimmed);
        return dt ? std::optional(rt::Value::datetime(*dt)) : std::nullopt;
      }
      bool has_date = false, has_time = false;
      auto dt = parse_masked_datetime(trimmed, expand_named(mask, regional), has_date, has_time);
      if (!dt) return std::nullopt;
      if (kind == rt::Kind::Date) {
        if (!has_date) return std::nullopt;
        return rt::Value::date(dt->date);
      }
      if (kind == rt::Kind::Time) {
        if (!has_time) return std::nullopt;
        return rt::Value::time(dt->time);
      }
      if (!has_date) return std::nullopt;
      return rt::Value::datetime(*dt);
    }
    if (kind == rt::Kind::Boolean) {
      if (iequals(trimmed, "true")) return rt::Value::boolean(true);
      if (iequals(trimmed, "false")) return rt::Value::boolean(false);
      return std::nullopt;
    }
    return rt::Value::string(trimmed).convert_to(kind);
  } catch (const rt::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace platform::dw
