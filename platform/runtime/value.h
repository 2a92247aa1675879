// Value: one typed runtime value that can be null, of any kind the runtime knows. Arguments,
// results, properties, DataWindow items and host variables all travel as Values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"

namespace platform::rt {

class Object;  // a runtime object (business object, result set ...), see object.h

using Blob = std::vector<std::uint8_t>;
using StringArray = std::vector<std::string>;
using ObjectRef = std::shared_ptr<Object>;

// The kinds of value. The codes of the first group are those the COM frame passes when it asks
// the runtime for a typed value; the others are the runtime's own.
enum class Kind : int {
  Any = 0,  // untyped: holds whatever was stored last
  Integer = 7,
  Long = 9,
  Double = 14,
  Boolean = 15,
  String = 19,
  Blob = 20,
  Object = 21,
  StringArray = 22,
  ULong = 101,
  LongLong = 102,
  Real = 103,
  Decimal = 104,
  Date = 105,
  Time = 106,
  DateTime = 107,
};

// Whether a kind is one of the numbers (integer to decimal).
bool is_numeric_kind(Kind k);

// The runtime's name of a kind ("string", "long", "decimal" ...), and back (case-insensitive).
std::string_view kind_name(Kind k);
std::optional<Kind> kind_from_name(std::string_view name);

class Value {
 public:
  using Storage = std::variant<std::monostate, std::int16_t, std::int32_t, std::uint32_t,
                               std::int64_t, float, double, bool, std::string, Blob,
                               Decimal, Date, Time, DateTime, ObjectRef, StringArray>;

  Value() = default;  // a null Any
  static Value null(Kind k);

  static Value integer(std::int16_t v) { return Value(Kind::Integer, v); }
  static Value long_(std::int32_t v) { return Value(Kind::Long, v); }
  static Value ulong(std::uint32_t v) { return Value(Kind::ULong, v); }
  static Value longlong(std::int64_t v) { return Value(Kind::LongLong, v); }
  static Value real(float v) { return Value(Kind::Real, v); }
  static Value double_(double v) { return Value(Kind::Double, v); }
  static Value boolean(bool v) { return Value(Kind::Boolean, v); }
  static Value string(std::string v) { return Value(Kind::String, std::move(v)); }
  static Value blob(Blob v) { return Value(Kind::Blob, std::move(v)); }
  static Value decimal(Decimal v) { return Value(Kind::Decimal, v); }
  static Value date(Date v) { return Value(Kind::Date, v); }
  static Value time(Time v) { return Value(Kind::Time, v); }
  static Value datetime(DateTime v) { return Value(Kind::DateTime, v); }
  static Value object(ObjectRef v);  // a null pointer gives a null object value
  static Value string_array(StringArray v) { return Value(Kind::StringArray, std::move(v)); }

  Kind kind() const { return kind_; }
  bool is_null() const { return std::holds_alternative<std::monostate>(storage_); }
  bool is_numeric() const;

  // Typed reads. Each throws RuntimeError when the value is null or of another kind; use the
  // to_* conversions below for the runtime's implicit conversions.
  std::int16_t as_integer() const { return get<std::int16_t>(); }
  std::int32_t as_long() const { return get<std::int32_t>(); }
  std::uint32_t as_ulong() const { return get<std::uint32_t>(); }
  std::int64_t as_longlong() const { return get<std::int64_t>(); }
  float as_real() const { return get<float>(); }
  double as_double() const { return get<double>(); }
  bool as_boolean() const { return get<bool>(); }
  const std::string& as_string() const { return get<std::string>(); }
  const Blob& as_blob() const { return get<Blob>(); }
  const Decimal& as_decimal() const { return get<Decimal>(); }
  const Date& as_date() const { return get<Date>(); }
  const Time& as_time() const { return get<Time>(); }
  const DateTime& as_datetime() const { return get<DateTime>(); }
  const ObjectRef& as_object() const { return get<ObjectRef>(); }
  const StringArray& as_string_array() const { return get<StringArray>(); }

  // Conversions between kinds, as the runtime makes them when a value is stored into a typed
  // variable. Throw RuntimeError when the value cannot be converted ("abc" to long); a null stays
  // null of the target kind.
  // Numbers convert among each other (a fraction stored in an integer kind rounds half away from
  // zero; a value out of the target's range throws), to boolean (non-zero is true) and to text.
  // Text converts to numbers, dates, times and date-times by parsing, to boolean from "true" or
  // "false" (any letter case), to blob as its bytes. Date and datetime convert both ways (the
  // date of a datetime, midnight of a date), datetime to time. Any takes every value as it is.
  // Objects and string arrays convert to nothing else (to_string() gives "" for them).
  Value convert_to(Kind target) const;
  // The runtime's String() of the value: numbers in plain form, dates "yyyy-mm-dd", times
  // "hh:mm:ss" (with ".ffffff" when the microseconds are not zero), date-times both, booleans
  // "true"/"false"; null gives "".
  std::string to_string() const;
  // Numeric value of a numeric kind (or of a text that parses as a number); to_int64 rounds a
  // fraction as convert_to(Kind::LongLong) does. Throw RuntimeError for null and non-numbers.
  Decimal to_decimal() const;
  double to_double() const;
  std::int64_t to_int64() const;

  // Same kind and equal contents (null equals null of the same kind).
  bool operator==(const Value& other) const;

  const Storage& storage() const { return storage_; }

  // Makes this the text `s` (kind String), writing into the memory of a text it already holds:
  // a loop that reads row after row into the same values allocates nothing once they are large
  // enough.
  void assign_string(std::string_view s) {
    kind_ = Kind::String;
    if (auto* held = std::get_if<std::string>(&storage_)) held->assign(s.data(), s.size());
    else storage_.emplace<std::string>(s);
  }

 private:
  template <class T>
  Value(Kind k, T v) : kind_(k), storage_(std::move(v)) {}
  template <class T>
  const T& get() const;

  Kind kind_ = Kind::Any;
  Storage storage_;
};

}  // namespace platform::rt
