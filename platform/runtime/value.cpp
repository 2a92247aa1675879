// Value: typed reads, the runtime's implicit conversions between kinds, and the String() form of
// every kind. Not for display formats (masks, locale): those belong to the DataWindow engine.
#include "platform/runtime/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::rt {

// A DataStore keeps one Value per cell, so its size is the store's memory per cell: keep it at
// 48 bytes (the largest alternatives, the text and the decimal, are 32 and 24).
static_assert(sizeof(Value) <= 48, "rt::Value grew past 48 bytes");
static_assert(sizeof(Decimal) == 24 && alignof(Decimal) == 8);
namespace {

struct KindName {
  std::string_view name;
  Kind kind;
};

// First entry of each kind is its canonical name.
constexpr KindName kind_names[] = {
    {"any", Kind::Any},           {"integer", Kind::Integer},   {"int", Kind::Integer},
    {"long", Kind::Long},         {"ulong", Kind::ULong},       {"unsignedlong", Kind::ULong},
    {"longlong", Kind::LongLong}, {"real", Kind::Real},         {"double", Kind::Double},
    {"number", Kind::Double},     {"decimal", Kind::Decimal},   {"dec", Kind::Decimal},
    {"boolean", Kind::Boolean},   {"string", Kind::String},     {"blob", Kind::Blob},
    {"date", Kind::Date},         {"time", Kind::Time},         {"datetime", Kind::DateTime},
    {"object", Kind::Object},     {"string[]", Kind::StringArray},
};

// The kind a storage alternative belongs to (an Any holds a typed value with its own kind, so
// conversions look at what is stored).
Kind stored_kind(const Value::Storage& s) {
  switch (s.index()) {
    case 1: return Kind::Integer;
    case 2: return Kind::Long;
    case 3: return Kind::ULong;
    case 4: return Kind::LongLong;
    case 5: return Kind::Real;
    case 6: return Kind::Double;
    case 7: return Kind::Boolean;
    case 8: return Kind::String;
    case 9: return Kind::Blob;
    case 10: return Kind::Decimal;
    case 11: return Kind::Date;
    case 12: return Kind::Time;
    case 13: return Kind::DateTime;
    case 14: return Kind::Object;
    case 15: return Kind::StringArray;
    default: return Kind::Any;
  }
}

bool numeric_kind(Kind k) { return is_numeric_kind(k); }

}  // namespace

bool is_numeric_kind(Kind k) {
  switch (k) {
    case Kind::Integer:
    case Kind::Long:
    case Kind::ULong:
    case Kind::LongLong:
    case Kind::Real:
    case Kind::Double:
    case Kind::Decimal: return true;
    default: return false;
  }
}

namespace {

[[noreturn]] void cannot_convert(Kind from, Kind to, std::string_view why = {}) {
  std::string text = "Cannot convert ";
  text += kind_name(from);
  text += " to ";
  text += kind_name(to);
  if (!why.empty()) {
    text += ": ";
    text += why;
  }
  throw RuntimeError(text);
}

// Lays out a number given as significant digits and a decimal exponent (value = 0.d1d2.. *
// 10^(exp+1)) in plain form; an exponent form only for very large or very small magnitudes.
std::string layout(bool negative, std::string digits, int exp) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return "0";
  std::string out = negative ? "-" : "";
  int n = static_cast<int>(digits.size());
  if (exp < -7 || exp >= 21) {
    out += digits[0];
    if (n > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
  } else if (exp >= 0) {
    if (n <= exp + 1) {
      out += digits + std::string(static_cast<std::size_t>(exp + 1 - n), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
             digits.substr(static_cast<std::size_t>(exp + 1));
    }
  } else {
    out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
  }
  return out;
}

// Splits to_chars' scientific text "-d.ddde+XX" into sign, digits and exponent.
std::string from_scientific(std::string_view sci) {
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  return layout(negative, digits, exp);
}

std::string format_double(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  return from_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// A float prints with the fewest digits that read back as the same float (0.1f is "0.1").
std::string format_real(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return from_scientific(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

Decimal decimal_of_real(float v) {
  if (!std::isfinite(v)) throw RuntimeError("Cannot convert real to decimal: the number is not finite");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  auto d = Decimal::parse(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  if (!d) throw RuntimeError("Cannot convert real to decimal: out of range");
  return *d;
}

std::string time_text(const Time& t) {
  std::string s = t.to_string();  // hh:mm:ss.ffffff
  if (t.microsecond == 0) s.resize(8);
  return s;
}

// A number parsed from text as a double: the runtime's number syntax, nothing else (no "inf",
// no hexadecimal).
std::optional<double> parse_double(std::string_view text) {
  if (!isnumber(text)) return std::nullopt;
  std::string t = trim(text);
  std::string_view s = t;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The numeric content of a value, in the widest form that holds it exactly.
struct Number {
  enum { Int, Dbl, Dec } form = Int;
  std::int64_t i = 0;
  double d = 0;
  Decimal dec;
  bool from_real = false;
};

Number number_of(const Value& v, Kind target) {
  Number n;
  const auto& s = v.storage();
  switch (s.index()) {
    case 1: n.i = std::get<std::int16_t>(s); break;
    case 2: n.i = std::get<std::int32_t>(s); break;
    case 3: n.i = std::get<std::uint32_t>(s); break;
    case 4: n.i = std::get<std::int64_t>(s); break;
    case 5:
      n.form = Number::Dbl;
      n.d = std::get<float>(s);
      n.from_real = true;
      break;
    case 6:
      n.form = Number::Dbl;
      n.d = std::get<double>(s);
      break;
    case 10:
      n.form = Number::Dec;
      n.dec = std::get<Decimal>(s);
      break;
    case 8: {
      const std::string& text = std::get<std::string>(s);
      if (target == Kind::Double || target == Kind::Real) {
        auto d = parse_double(text);
        if (!d) cannot_convert(Kind::String, target, "the text is not a number");
        n.form = Number::Dbl;
        n.d = *d;
      } else {
        auto d = Decimal::parse(text);
        if (!d) cannot_convert(Kind::String, target, "the text is not a number");
        n.form = Number::Dec;
        n.dec = *d;
      }
      break;
    }
    default: cannot_convert(stored_kind(s), target);
  }
  return n;
}

// The whole number a numeric value gives, fractions rounded half away from zero (the runtime
// rounds when a fraction is stored in an integer variable).
std::int64_t whole_of(const Number& n, Kind target) {
  switch (n.form) {
    case Number::Int: return n.i;
    case Number::Dbl: {
      double r = std::round(n.d);
      // 2^63 is exactly representable; anything at or beyond it does not fit.
      if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw RuntimeError(std::string("Value out of range for ") + std::string(kind_name(target)));
      return static_cast<std::int64_t>(r);
    }
    case Number::Dec: {
      Decimal r = n.dec.round(0);
      if (r > Decimal(std::numeric_limits<std::int64_t>::max()) ||
          r < Decimal(std::numeric_limits<std::int64_t>::min()))
        throw RuntimeError("Value " + n.dec.to_string() + " out of range for " + std::string(kind_name(target)));
      return r.to_int64();
    }
  }
  return 0;
}

template <class T>
T checked(std::int64_t v, Kind target) {
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
    throw RuntimeError("Value " + std::to_string(v) + " out of range for " + std::string(kind_name(target)));
  return static_cast<T>(v);
}

double double_of(const Number& n) {
  switch (n.form) {
    case Number::Int: return static_cast<double>(n.i);
    case Number::Dbl: return n.d;
    case Number::Dec: return n.dec.to_double();
  }
  return 0;
}

Decimal decimal_of(const Number& n) {
  switch (n.form) {
    case Number::Int: return Decimal(n.i);
    case Number::Dbl:
      if (!std::isfinite(n.d)) throw RuntimeError("Cannot convert to decimal: the number is not finite");
      return n.from_real ? decimal_of_real(static_cast<float>(n.d)) : Decimal::from_double(n.d);
    case Number::Dec: return n.dec;
  }
  return {};
}

Value numeric_value(const Number& n, Kind target) {
  switch (target) {
    case Kind::Integer: return Value::integer(checked<std::int16_t>(whole_of(n, target), target));
    case Kind::Long: return Value::long_(checked<std::int32_t>(whole_of(n, target), target));
    case Kind::ULong: return Value::ulong(checked<std::uint32_t>(whole_of(n, target), target));
    case Kind::LongLong: return Value::longlong(whole_of(n, target));
    case Kind::Real: {
      double d = double_of(n);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        throw RuntimeError("Value out of range for real");
      return Value::real(static_cast<float>(d));
    }
    case Kind::Double: return Value::double_(double_of(n));
    case Kind::Decimal: return Value::decimal(decimal_of(n));
    case Kind::Boolean:
      switch (n.form) {
        case Number::Int: return Value::boolean(n.i != 0);
        case Number::Dbl: return Value::boolean(n.d != 0);
        case Number::Dec: return Value::boolean(!n.dec.is_zero());
      }
      break;
    default: break;
  }
  cannot_convert(Kind::Double, target);
}

std::string text_of_blob(const Blob& b) { return std::string(b.begin(), b.end()); }

}  // namespace

std::string_view kind_name(Kind k) {
  for (const auto& e : kind_names)
    if (e.kind == k) return e.name;
  return "any";
}

std::optional<Kind> kind_from_name(std::string_view name) {
  std::string n = lower(trim(name));
  for (const auto& e : kind_names)
    if (e.name == n) return e.kind;
  return std::nullopt;
}

Value Value::null(Kind k) {
  Value v;
  v.kind_ = k;
  return v;
}

Value Value::object(ObjectRef v) {
  if (!v) return null(Kind::Object);
  return Value(Kind::Object, std::move(v));
}

bool Value::is_numeric() const {
  return numeric_kind(kind_ == Kind::Any ? stored_kind(storage_) : kind_);
}

template <class T>
const T& Value::get() const {
  if (const T* p = std::get_if<T>(&storage_)) return *p;
  if (is_null()) throw RuntimeError(std::string("Null value read as ") + std::string(kind_name(kind_)));
  throw RuntimeError(std::string("Value of kind ") + std::string(kind_name(kind_)) +
                     " read as another kind");
}

// The typed reads in the header are inline; their instances live here.
template const std::int16_t& Value::get<std::int16_t>() const;
template const std::int32_t& Value::get<std::int32_t>() const;
template const std::uint32_t& Value::get<std::uint32_t>() const;
template const std::int64_t& Value::get<std::int64_t>() const;
template const float& Value::get<float>() const;
template const double& Value::get<double>() const;
template const bool& Value::get<bool>() const;
template const std::string& Value::get<std::string>() const;
template const Blob& Value::get<Blob>() const;
template const Decimal& Value::get<Decimal>() const;
template const Date& Value::get<Date>() const;
template const Time& Value::get<Time>() const;
template const DateTime& Value::get<DateTime>() const;
template const ObjectRef& Value::get<ObjectRef>() const;
template const StringArray& Value::get<StringArray>() const;

Value Value::convert_to(Kind target) const {
  if (target == Kind::Any) return *this;
  if (is_null()) return null(target);
  Kind from = stored_kind(storage_);
  if (from == target) {
    Value v = *this;
    v.kind_ = target;
    return v;
  }
  if (target == Kind::String) {
    if (from == Kind::Object || from == Kind::StringArray) cannot_convert(from, target);
    return string(to_string());
  }
  if (numeric_kind(from) || (from == Kind::String && numeric_kind(target))) {
    if (numeric_kind(target) || target == Kind::Boolean) return numeric_value(number_of(*this, target), target);
    cannot_convert(from, target);
  }
  switch (from) {
    case Kind::String: {
      const std::string& s = std::get<std::string>(storage_);
      switch (target) {
        case Kind::Boolean: {
          std::string t = lower(trim(s, true));
          if (t == "true") return boolean(true);
          if (t == "false") return boolean(false);
          cannot_convert(from, target, "the text is neither true nor false");
        }
        case Kind::Date: {
          auto d = Date::parse(s);
          if (!d) cannot_convert(from, target, "the text is not a valid date");
          return date(*d);
        }
        case Kind::Time: {
          auto t = Time::parse(s);
          if (!t) cannot_convert(from, target, "the text is not a valid time");
          return time(*t);
        }
        case Kind::DateTime: {
          auto dt = DateTime::parse(s);
          if (!dt) cannot_convert(from, target, "the text is not a valid date and time");
          return datetime(*dt);
        }
        case Kind::Blob: return blob(Blob(s.begin(), s.end()));
        default: cannot_convert(from, target);
      }
    }
    case Kind::Blob:
      cannot_convert(from, target);
    case Kind::Date:
      if (target == Kind::DateTime) return datetime(DateTime{std::get<Date>(storage_), Time{}});
      cannot_convert(from, target);
    case Kind::DateTime:
      if (target == Kind::Date) return date(std::get<DateTime>(storage_).date);
      if (target == Kind::Time) return time(std::get<DateTime>(storage_).time);
      cannot_convert(from, target);
    default: cannot_convert(from, target);
  }
}

std::string Value::to_string() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return {};
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, float>) return format_real(v);
        else if constexpr (std::is_same_v<T, double>) return format_double(v);
        else if constexpr (std::is_integral_v<T>) return std::to_string(v);
        else if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, Blob>) return text_of_blob(v);
        else if constexpr (std::is_same_v<T, Decimal>) return v.to_string();
        else if constexpr (std::is_same_v<T, Date>) return v.to_string();
        else if constexpr (std::is_same_v<T, Time>) return time_text(v);
        else if constexpr (std::is_same_v<T, DateTime>) return v.date.to_string() + " " + time_text(v.time);
        else return {};  // objects and string arrays have no text form
      },
      storage_);
}

Decimal Value::to_decimal() const {
  if (is_null()) throw RuntimeError("Null value used as a number");
  return convert_to(Kind::Decimal).as_decimal();
}

double Value::to_double() const {
  if (is_null()) throw RuntimeError("Null value used as a number");
  return convert_to(Kind::Double).as_double();
}

std::int64_t Value::to_int64() const {
  if (is_null()) throw RuntimeError("Null value used as a number");
  return convert_to(Kind::LongLong).as_longlong();
}

bool Value::operator==(const Value& other) const {
  return kind_ == other.kind_ && storage_ == other.storage_;
}

}  // namespace platform::rt
