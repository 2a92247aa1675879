// Declared-type mapping and the text forms of dates, times and decimals (see column_type.h).
#include "platform/db/column_type.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace platform::db {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

}  // namespace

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
      if (auto d = rt::Decimal::parse(text)) return Value::decimal(with_scale(*d, scale));
      break;
    case Kind::Date:
      if (auto d = rt::Date::parse(text)) return Value::date(*d);
      break;
    case Kind::DateTime:
      if (auto d = rt::DateTime::parse(text)) return Value::datetime(*d);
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
