// Tests of Value: kind names, typed reads, the implicit conversions between kinds and their
// failures, the String() form of every kind, and equality.
#include "platform/runtime/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/runtime/error.h"

namespace platform::rt {
namespace {

Decimal dec(const char* text) { return Decimal::parse(text).value(); }

TEST(Value, KindNamesBothWays) {
  struct Case {
    const char* name;
    std::optional<Kind> kind;
    const char* what;
  } cases[] = {
      {"integer", Kind::Integer, "integer"},     {"INT", Kind::Integer, "short form, upper case"},
      {"long", Kind::Long, "long"},              {"ulong", Kind::ULong, "ulong"},
      {"UnsignedLong", Kind::ULong, "long form"}, {"longlong", Kind::LongLong, "longlong"},
      {"real", Kind::Real, "real"},              {"double", Kind::Double, "double"},
      {"number", Kind::Double, "number"},        {"decimal", Kind::Decimal, "decimal"},
      {"dec", Kind::Decimal, "short decimal"},   {"boolean", Kind::Boolean, "boolean"},
      {"string", Kind::String, "string"},        {"blob", Kind::Blob, "blob"},
      {"date", Kind::Date, "date"},              {"time", Kind::Time, "time"},
      {"datetime", Kind::DateTime, "datetime"},  {"any", Kind::Any, "any"},
      {"object", Kind::Object, "object"},        {"string[]", Kind::StringArray, "array"},
      {"char", std::nullopt, "unknown"},         {"", std::nullopt, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_from_name(c.name), c.kind) << c.what;
  for (Kind k : {Kind::Any, Kind::Integer, Kind::Long, Kind::Double, Kind::Boolean, Kind::String,
                 Kind::Blob, Kind::Object, Kind::StringArray, Kind::ULong, Kind::LongLong,
                 Kind::Real, Kind::Decimal, Kind::Date, Kind::Time, Kind::DateTime})
    EXPECT_EQ(kind_from_name(kind_name(k)), k) << kind_name(k);
  EXPECT_EQ(kind_name(Kind::Decimal), "decimal");
  EXPECT_EQ(kind_name(Kind::StringArray), "string[]");
}

TEST(Value, TypedReadsCheckKindAndNull) {
  Value v = Value::long_(42);
  EXPECT_EQ(v.kind(), Kind::Long);
  EXPECT_EQ(v.as_long(), 42);
  EXPECT_THROW(v.as_integer(), RuntimeError);
  EXPECT_THROW(v.as_string(), RuntimeError);
  Value n = Value::null(Kind::String);
  EXPECT_TRUE(n.is_null());
  EXPECT_EQ(n.kind(), Kind::String);
  EXPECT_THROW(n.as_string(), RuntimeError);
  EXPECT_TRUE(Value().is_null());
  EXPECT_EQ(Value().kind(), Kind::Any);
  EXPECT_TRUE(Value::object(nullptr).is_null());
  EXPECT_EQ(Value::object(nullptr).kind(), Kind::Object);
  EXPECT_TRUE(Value::decimal(dec("1")).is_numeric());
  EXPECT_TRUE(Value::ulong(1).is_numeric());
  EXPECT_FALSE(Value::string("1").is_numeric());
  EXPECT_FALSE(Value::boolean(true).is_numeric());
}

TEST(Value, ConvertsBetweenNumbers) {
  struct Case {
    Value from;
    Kind to;
    Value expected;
    const char* what;
  } cases[] = {
      {Value::integer(-5), Kind::Long, Value::long_(-5), "widening"},
      {Value::long_(32767), Kind::Integer, Value::integer(32767), "largest integer"},
      {Value::long_(-32768), Kind::Integer, Value::integer(-32768), "smallest integer"},
      {Value::longlong(4294967295LL), Kind::ULong, Value::ulong(4294967295u), "largest ulong"},
      {Value::ulong(4000000000u), Kind::LongLong, Value::longlong(4000000000LL), "ulong widened"},
      {Value::double_(2.5), Kind::Long, Value::long_(3), "fraction rounds half away"},
      {Value::double_(-2.5), Kind::Long, Value::long_(-3), "negative fraction"},
      {Value::double_(2.4), Kind::Integer, Value::integer(2), "fraction rounds down"},
      {Value::decimal(dec("-7.5")), Kind::LongLong, Value::longlong(-8), "decimal rounds"},
      {Value::decimal(dec("1.50")), Kind::Double, Value::double_(1.5), "decimal to double"},
      {Value::double_(0.1 + 0.2), Kind::Decimal, Value::decimal(dec("0.3")), "15 digits"},
      {Value::real(0.1f), Kind::Decimal, Value::decimal(dec("0.1")), "real by its short form"},
      {Value::long_(7), Kind::Decimal, Value::decimal(dec("7")), "long to decimal"},
      {Value::longlong(INT64_MAX), Kind::Decimal, Value::decimal(Decimal(INT64_MAX)), "largest"},
      {Value::long_(3), Kind::Real, Value::real(3.0f), "long to real"},
      {Value::double_(0.0), Kind::Boolean, Value::boolean(false), "zero is false"},
      {Value::decimal(dec("-0.01")), Kind::Boolean, Value::boolean(true), "non-zero is true"},
      {Value::integer(1), Kind::Boolean, Value::boolean(true), "one is true"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from.convert_to(c.to), c.expected) << c.what;
}

TEST(Value, NumbersOutOfRangeThrow) {
  struct Case {
    Value from;
    Kind to;
    const char* what;
  } cases[] = {
      {Value::long_(32768), Kind::Integer, "above integer"},
      {Value::long_(-32769), Kind::Integer, "below integer"},
      {Value::double_(32767.5), Kind::Integer, "rounds beyond integer"},
      {Value::long_(-1), Kind::ULong, "negative ulong"},
      {Value::longlong(4294967296LL), Kind::ULong, "above ulong"},
      {Value::longlong(2147483648LL), Kind::Long, "above long"},
      {Value::double_(1e19), Kind::LongLong, "above longlong"},
      {Value::double_(9223372036854775808.0), Kind::LongLong, "2^63"},
      {Value::decimal(dec("9223372036854775807.5")), Kind::LongLong, "decimal rounds beyond"},
      {Value::double_(std::nan("")), Kind::Long, "not a number"},
      {Value::double_(HUGE_VAL), Kind::Decimal, "infinity to decimal"},
      {Value::double_(1e30), Kind::Decimal, "beyond 28 digits"},
      {Value::double_(1e300), Kind::Real, "beyond real"},
  };
  for (const auto& c : cases) EXPECT_THROW((void)c.from.convert_to(c.to), RuntimeError) << c.what;
}

TEST(Value, ConvertsTextToOtherKinds) {
  struct Case {
    const char* text;
    Kind to;
    std::optional<Value> expected;  // nullopt: the conversion throws
    const char* what;
  } cases[] = {
      {"42", Kind::Long, Value::long_(42), "digits"},
      {" -42 ", Kind::Integer, Value::integer(-42), "blanks and sign"},
      {"12.5", Kind::Long, Value::long_(13), "fraction rounds"},
      {"1e3", Kind::LongLong, Value::longlong(1000), "exponent"},
      {"1.50", Kind::Decimal, Value::decimal(dec("1.50")), "decimal keeps its scale"},
      {"0.1", Kind::Double, Value::double_(0.1), "double"},
      {"1e300", Kind::Double, Value::double_(1e300), "large double"},
      {"+2.5", Kind::Real, Value::real(2.5f), "real with plus"},
      {"70000", Kind::Integer, std::nullopt, "out of range"},
      {"abc", Kind::Long, std::nullopt, "not a number"},
      {"", Kind::Long, std::nullopt, "empty text is no number"},
      {"1e999", Kind::Double, std::nullopt, "beyond double"},
      {"inf", Kind::Double, std::nullopt, "infinity is no number here"},
      {"0x10", Kind::Long, std::nullopt, "hexadecimal"},
      {"TRUE", Kind::Boolean, Value::boolean(true), "boolean upper case"},
      {"false", Kind::Boolean, Value::boolean(false), "boolean"},
      {"yes", Kind::Boolean, std::nullopt, "other words are no boolean"},
      {"1", Kind::Boolean, std::nullopt, "digits are no boolean"},
      {"2024-02-29", Kind::Date, Value::date({2024, 2, 29}), "date"},
      {"2023-02-29", Kind::Date, std::nullopt, "no such date"},
      {"10:20:30.25", Kind::Time, Value::time({10, 20, 30, 250000}), "time"},
      {"25:00", Kind::Time, std::nullopt, "bad time"},
      {"2024-01-02 03:04:05", Kind::DateTime, Value::datetime({{2024, 1, 2}, {3, 4, 5, 0}}), "datetime"},
      {"2024-01-02", Kind::DateTime, Value::datetime({{2024, 1, 2}, {}}), "date alone"},
      {"ab", Kind::Blob, Value::blob({'a', 'b'}), "blob of the bytes"},
      {"x", Kind::Object, std::nullopt, "text is no object"},
  };
  for (const auto& c : cases) {
    Value v = Value::string(c.text);
    if (c.expected) {
      EXPECT_EQ(v.convert_to(c.to), *c.expected) << c.what;
    } else {
      EXPECT_THROW((void)v.convert_to(c.to), RuntimeError) << c.what;
    }
  }
}

TEST(Value, ConvertsDatesNullsAndAny) {
  Value d = Value::date({2024, 5, 6});
  EXPECT_EQ(d.convert_to(Kind::DateTime), Value::datetime({{2024, 5, 6}, {}}));
  Value dt = Value::datetime({{2024, 5, 6}, {7, 8, 9, 10}});
  EXPECT_EQ(dt.convert_to(Kind::Date), d);
  EXPECT_EQ(dt.convert_to(Kind::Time), Value::time({7, 8, 9, 10}));
  EXPECT_THROW((void)d.convert_to(Kind::Long), RuntimeError);
  EXPECT_THROW((void)Value::boolean(true).convert_to(Kind::Long), RuntimeError);
  EXPECT_THROW((void)Value::string_array({"a"}).convert_to(Kind::String), RuntimeError);

  // A null stays null, of the target kind; Any takes anything as it is.
  Value n = Value::null(Kind::Long).convert_to(Kind::String);
  EXPECT_TRUE(n.is_null());
  EXPECT_EQ(n.kind(), Kind::String);
  EXPECT_EQ(Value::long_(5).convert_to(Kind::Any), Value::long_(5));
  EXPECT_EQ(Value::string("x").convert_to(Kind::String), Value::string("x"));

  // Conversion to String is the String() form.
  EXPECT_EQ(Value::decimal(dec("1.50")).convert_to(Kind::String), Value::string("1.50"));
  EXPECT_EQ(Value::boolean(true).convert_to(Kind::String), Value::string("true"));

  // The numeric readers.
  EXPECT_EQ(Value::string("2.5").to_int64(), 3);
  EXPECT_EQ(Value::integer(-4).to_decimal(), dec("-4"));
  EXPECT_DOUBLE_EQ(Value::decimal(dec("0.25")).to_double(), 0.25);
  EXPECT_THROW((void)Value::null(Kind::Long).to_int64(), RuntimeError);
  EXPECT_THROW((void)Value::string("x").to_double(), RuntimeError);
}

TEST(Value, StringFormOfEveryKind) {
  struct Case {
    Value v;
    const char* text;
    const char* what;
  } cases[] = {
      {Value::integer(-12), "-12", "integer"},
      {Value::ulong(4294967295u), "4294967295", "ulong"},
      {Value::longlong(INT64_MIN), "-9223372036854775808", "longlong"},
      {Value::double_(1.0), "1", "no trailing .0"},
      {Value::double_(0.1 + 0.2), "0.3", "15 significant digits"},
      {Value::double_(-123.456), "-123.456", "negative"},
      {Value::double_(1e15), "1000000000000000", "large without exponent"},
      {Value::double_(123456789012.5), "123456789012.5", "long fraction"},
      {Value::double_(0.000125), "0.000125", "small without exponent"},
      {Value::double_(1e-20), "1e-20", "tiny keeps an exponent"},
      {Value::double_(-0.0), "0", "negative zero"},
      {Value::real(0.1f), "0.1", "real by its short form"},
      {Value::real(2.5f), "2.5", "real"},
      {Value::decimal(dec("1.50")), "1.50", "decimal keeps its scale"},
      {Value::decimal(dec("-0.001")), "-0.001", "negative decimal"},
      {Value::boolean(true), "true", "true"},
      {Value::boolean(false), "false", "false"},
      {Value::date({2024, 1, 2}), "2024-01-02", "date"},
      {Value::time({3, 4, 5, 0}), "03:04:05", "time without fraction"},
      {Value::time({3, 4, 5, 60}), "03:04:05.000060", "time with microseconds"},
      {Value::datetime({{2024, 1, 2}, {3, 4, 5, 0}}), "2024-01-02 03:04:05", "datetime"},
      {Value::datetime({{2024, 1, 2}, {3, 4, 5, 1}}), "2024-01-02 03:04:05.000001", "fraction"},
      {Value::string("ação"), "ação", "string"},
      {Value::null(Kind::Long), "", "null"},
      {Value(), "", "null any"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.to_string(), c.text) << c.what;
}

TEST(Value, EqualityNeedsTheSameKind) {
  EXPECT_EQ(Value::long_(1), Value::long_(1));
  EXPECT_NE(Value::long_(1), Value::integer(1));
  EXPECT_NE(Value::long_(1), Value::long_(2));
  EXPECT_EQ(Value::null(Kind::Date), Value::null(Kind::Date));
  EXPECT_NE(Value::null(Kind::Date), Value::null(Kind::Time));
  EXPECT_NE(Value::null(Kind::Long), Value::long_(0));
  EXPECT_EQ(Value::decimal(dec("1.5")), Value::decimal(dec("1.50")));
  EXPECT_EQ(Value::string_array({"a", "b"}), Value::string_array({"a", "b"}));
}

}  // namespace
}  // namespace platform::rt
