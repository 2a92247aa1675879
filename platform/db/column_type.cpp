// Declared-type mapping and the text forms of dates, times and decimals (see column_type.h).
#include "platform/db/column_type.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::db {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// Digits of a fixed-width field; -1 when a character is no digit.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// The texts databases give back are nearly always plain "-123.4500"; those are read here
// directly, anything else (exponents, blanks, overlong values) by Decimal::parse.
std::optional<rt::Decimal> parse_decimal_text(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint64_t mantissa = 0;
  int count = 0, scale = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // 18 digits always fit in 64 bits; longer texts take the general path.
      if (++count > 18) return rt::Decimal::parse(text);
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      any = true;
      if (point) ++scale;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return rt::Decimal::parse(text);
    }
  }
  if (!any) return rt::Decimal::parse(text);
  const __int128 m = static_cast<__int128>(mantissa);
  return rt::Decimal::from_parts(negative ? -m : m, scale);
}

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" and "yyyy-mm-dd hh:mm:ss.ffffff" as written by the
// drivers are read directly; other forms by DateTime::parse.
std::optional<rt::DateTime> parse_datetime_text(std::string_view t) {
  if ((t.size() == 10 || t.size() == 19 || (t.size() > 20 && t.size() <= 26)) && t[4] == '-' &&
      t[7] == '-') {
    rt::DateTime out;
    out.date = {digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2)};
    bool ok = out.date.year >= 0 && out.date.month >= 0 && out.date.day >= 0;
    if (t.size() > 10) {
      ok = ok && (t[10] == ' ' || t[10] == 'T') && t[13] == ':' && t[16] == ':';
      out.time.hour = digits(t, 11, 2);
      out.time.minute = digits(t, 14, 2);
      out.time.second = digits(t, 17, 2);
      ok = ok && out.time.hour >= 0 && out.time.minute >= 0 && out.time.second >= 0;
      if (t.size() > 20) {
        ok = ok && t[19] == '.';
        int f = digits(t, 20, t.size() - 20);
        for (std::size_t n = t.size() - 20; n < 6; ++n) f *= 10;
        out.time.microsecond = f;
        ok = ok && f >= 0;
      }
    }
    if (ok && out.valid()) return out;
  }
  return rt::DateTime::parse(t);
}

ProductType product_type(std::string_view declared) {
  ProductType out;
  std::string u = upper_ascii(declared);
  std::string base = u.substr(0, u.find('('));
  if (auto open = u.find('('); open != std::string::npos) {
    const char* p = u.data() + open + 1;
    const char* end = u.data() + u.size();
    while (p < end && *p == ' ') ++p;
    std::int64_t size = 0;
    auto r = std::from_chars(p, end, size);
    if (r.ec == std::errc()) {
      out.size = size;
      p = r.ptr;
      while (p < end && *p == ' ') ++p;
      if (p < end && *p == ',') {
        ++p;
        while (p < end && *p == ' ') ++p;
        int scale = 0;
        if (std::from_chars(p, end, scale).ec == std::errc()) out.scale = scale;
      }
    }
  }
  using rt::Kind;
  if (base.empty()) out.kind = Kind::Any;
  else if (has(base, "BIGINT") || has(base, "INT8")) out.kind = Kind::LongLong;
  else if (has(base, "SMALLINT") || has(base, "TINYINT") || has(base, "INT2")) out.kind = Kind::Integer;
  else if (has(base, "INT")) out.kind = Kind::Long;
  else if (has(base, "DEC") || has(base, "NUMERIC") || has(base, "MONEY") || has(base, "NUMBER"))
    out.kind = Kind::Decimal;
  else if (has(base, "DATETIME") || has(base, "TIMESTAMP")) out.kind = Kind::DateTime;
  else if (has(base, "DATE")) out.kind = Kind::Date;
  else if (has(base, "TIME")) out.kind = Kind::Time;
  else if (has(base, "BOOL") || base == "BIT") out.kind = Kind::Boolean;
  else if (has(base, "CHAR") || has(base, "TEXT") || has(base, "CLOB") || has(base, "STRING"))
    out.kind = Kind::String;
  else if (has(base, "BLOB") || has(base, "BINARY") || has(base, "BYTEA") || has(base, "IMAGE"))
    out.kind = Kind::Blob;
  else if (has(base, "REAL") || has(base, "FLOA") || has(base, "DOUB")) out.kind = Kind::Double;
  else out.kind = Kind::Any;
  return out;
}

std::string date_text(const rt::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string time_text(const rt::Time& t) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06d", t.hour, t.minute, t.second, t.microsecond);
  return buf;
}

std::string datetime_text(const rt::DateTime& t) {
  return date_text(t.date) + ' ' + time_text(t.time);
}

std::optional<rt::Decimal> decimal_of_real(double value) {
  char buf[64];
  // The shortest text that reads back as the same double is the decimal that was stored
  // whenever that decimal had at most 15 significant digits (the usual case, and the cheap
  // one); a longer shortest text is a computed value, rounded to 15 digits as SQLite shows it.
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  if (r.ec != std::errc()) return std::nullopt;
  int significant = 0;
  bool leading = true;
  for (const char* p = buf; p < r.ptr; ++p) {
    if (*p == 'e' || *p == 'E') break;
    if (*p < '0' || *p > '9') continue;
    if (*p != '0') leading = false;
    if (!leading) ++significant;
  }
  if (significant > 15) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (r.ec != std::errc()) return std::nullopt;
  }
  return parse_decimal_text(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::optional<rt::Decimal> decimal_of_real_at_scale(double value, int scale) {
  static constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (scale < 0 || scale > 15 || !(value != 0) || !std::isfinite(value)) return std::nullopt;
  // rint rounds as nearbyint does (to nearest, ties to even) and is one instruction: nearbyint
  // also keeps the inexact flag untouched, which costs a call per value.
  const double scaled = std::rint(value * pow10[scale]);
  if (!(std::fabs(scaled) < 1e15)) return std::nullopt;
  // m / 10^scale rounds to `value` and has at most 15 significant digits; no other decimal of
  // 15 digits rounds to the same double, so it is the value decimal_of_real reads, and with
  // its places brought to `scale` it is m at that scale.
  if (scaled / pow10[scale] != value) return std::nullopt;
  return rt::Decimal::from_parts(static_cast<__int128>(static_cast<std::int64_t>(scaled)), scale);
}

rt::Decimal with_scale(const rt::Decimal& d, int scale) {
  if (scale <= d.scale() || scale > rt::Decimal::max_scale) return d;
  __int128 m = d.mantissa();
  int s = d.scale();
  // Stop before the mantissa would pass 28 digits.
  static constexpr __int128 limit = static_cast<__int128>(1000000000000000000LL) * 1000000000LL;
  while (s < scale) {
    if (m >= limit || m <= -limit) break;
    m *= 10;
    ++s;
  }
  return rt::Decimal::from_parts(m, s);
}

rt::Value value_from_text(rt::Kind kind, std::string_view text, int scale) {
  using rt::Value;
  using rt::Kind;
  switch (kind) {
    case Kind::Decimal:
      if (auto d = parse_decimal_text(text)) return Value::decimal(with_scale(*d, scale));
      break;
    case Kind::Date:
      if (text.size() == 10) {
        if (auto d = parse_datetime_text(text)) return Value::date(d->date);
      }
      if (auto d = rt::Date::parse(text)) return Value::date(*d);
      break;
    case Kind::DateTime:
      if (auto d = parse_datetime_text(text)) return Value::datetime(*d);
      break;
    case Kind::Time:
      if (auto d = rt::Time::parse(text)) return Value::time(*d);
      break;
    case Kind::Integer: {
      std::int16_t v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Value::integer(v);
      break;
    }
    case Kind::Long: {
      std::int32_t v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Value::long_(v);
      break;
    }
    case Kind::LongLong: {
      std::int64_t v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return Value::longlong(v);
      break;
    }
    case Kind::Boolean:
      if (text == "1" || text == "t" || text == "true" || text == "TRUE") return Value::boolean(true);
      if (text == "0" || text == "f" || text == "false" || text == "FALSE") return Value::boolean(false);
      break;
    case Kind::Blob:
      return Value::blob(rt::Blob(text.begin(), text.end()));
    default:
      break;
  }
  return Value::string(std::string(text));
}

}  // namespace platform::db
