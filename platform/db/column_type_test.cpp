// Declared-type mapping and the direct readers of decimal and date-time texts: each fast path
// must give exactly what Decimal::parse and DateTime::parse give, and hand anything unusual on.
#include "platform/db/column_type.h"

#include <gtest/gtest.h>

namespace platform::db {
namespace {

using rt::Kind;
using rt::Value;

TEST(ProductType, DeclaredTypesGiveKindsSizesAndScales) {
  struct Case {
    const char* declared;
    Kind kind;
    std::int64_t size;
    int scale;
    const char* what;
  };
  const Case cases[] = {
      {"INTEGER", Kind::Long, 0, 0, "integer"},
      {"bigint", Kind::LongLong, 0, 0, "letter case"},
      {"SMALLINT", Kind::Integer, 0, 0, "small integer"},
      {"DECIMAL(18,4)", Kind::Decimal, 18, 4, "precision and scale"},
      {"numeric( 12 , 2 )", Kind::Decimal, 12, 2, "blanks inside the parentheses"},
      {"VARCHAR(60)", Kind::String, 60, 0, "text with length"},
      {"character varying(10)", Kind::String, 10, 0, "long text name"},
      {"TEXT", Kind::String, 0, 0, "text"},
      {"TIMESTAMP", Kind::DateTime, 0, 0, "timestamp"},
      {"DATETIME", Kind::DateTime, 0, 0, "datetime is no date"},
      {"DATE", Kind::Date, 0, 0, "date"},
      {"TIME", Kind::Time, 0, 0, "time"},
      {"BLOB", Kind::Blob, 0, 0, "blob"},
      {"bytea", Kind::Blob, 0, 0, "PostgreSQL binary"},
      {"DOUBLE PRECISION", Kind::Double, 0, 0, "double"},
      {"BOOLEAN", Kind::Boolean, 0, 0, "boolean"},
      {"", Kind::Any, 0, 0, "no declared type"},
  };
  for (const auto& c : cases) {
    ProductType t = product_type(c.declared);
    EXPECT_EQ(t.kind, c.kind) << c.what;
    EXPECT_EQ(t.size, c.size) << c.what;
    EXPECT_EQ(t.scale, c.scale) << c.what;
  }
}

TEST(DecimalText, DirectReaderAgreesWithDecimalParse) {
  const char* const texts[] = {"0", "-0", "1234.5678", "-1234567.8901", "0.0001", "+5", "12.5000",
                               "999999999999999999", "1234567890123456789.0123456789",
                               "1e3", " 7 ", "-.5", "5.", "0000012.30"};
  for (const char* t : texts) {
    auto fast = parse_decimal_text(t);
    auto slow = rt::Decimal::parse(t);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << t;
    if (fast) {
      EXPECT_EQ(*fast, *slow) << t;
      EXPECT_EQ(fast->to_string(), slow->to_string()) << t;
    }
  }
  for (const char* bad : {"", "-", ".", "1.2.3", "abc", "12a"})
    EXPECT_EQ(parse_decimal_text(bad).has_value(), rt::Decimal::parse(bad).has_value()) << bad;
}

TEST(DecimalText, RealsGiveTheirFifteenDigitDecimal) {
  struct Case {
    double real;
    const char* decimal;
    const char* what;
  };
  const Case cases[] = {
      {1234.5678, "1234.5678", "a stored four-place amount"},
      {0.1 + 0.2, "0.3", "a computed value rounds to 15 digits"},
      {-99999999999.9999, "-99999999999.9999", "15 significant digits"},
      {1e20, "100000000000000000000", "large integral real"},
      {0.0001, "0.0001", "small"},
  };
  for (const auto& c : cases) {
    auto d = decimal_of_real(c.real);
    ASSERT_TRUE(d.has_value()) << c.what;
    EXPECT_EQ(*d, *rt::Decimal::parse(c.decimal)) << c.what << ": " << d->to_string();
  }
  EXPECT_EQ(with_scale(*rt::Decimal::parse("12.5"), 4).to_string(), "12.5000");
  EXPECT_EQ(with_scale(*rt::Decimal::parse("12.56789"), 4).to_string(), "12.56789")
      << "never drops places";
}

TEST(DecimalText, ScaledRealReaderAgreesWithTheLongWay) {
  // The direct reader answers only where it gives the very decimal (digits and places) that
  // the text round trip gives; elsewhere it declines.
  const double reals[] = {1234.5678, 0.1 + 0.2, -99999999999.9999, 1e20, 0.0001, 0.00001,
                          12.5, -0.5, 999999999999999.0, 1e15, 123456789012.34567, 2.675,
                          1.0 / 3.0, 0.0, -0.0, 7.0, 1e-300};
  int answered = 0;
  const auto check = [&answered](double real, int scale) {
    const auto fast = decimal_of_real_at_scale(real, scale);
    if (!fast) return;
    ++answered;
    const auto slow = decimal_of_real(real);
    ASSERT_TRUE(slow.has_value()) << real;
    EXPECT_EQ(fast->to_string(), with_scale(*slow, scale).to_string()) << real << " at " << scale;
  };
  for (double r : reals)
    for (int scale : {0, 2, 4, 6, 15, 16, -1}) check(r, scale);
  for (long i = 1; i < 200000; i += 7) check(static_cast<double>(i * 7919 % 100000000) / 1e4, 4);
  EXPECT_GT(answered, 20000) << "the usual four-place amounts take the direct way";
  for (double r : {0.0, -0.0, 1e20, 1.0 / 3.0})
    EXPECT_FALSE(decimal_of_real_at_scale(r, 4).has_value()) << r;
}

TEST(DateTimeText, DirectReaderAgreesWithDateTimeParse) {
  const char* const texts[] = {"2024-03-05 14:07:09.123456", "2024-03-05 14:07:09", "2024-03-05",
                               "2024-03-05T14:07:09.5", "1999-12-31 23:59:59.000001",
                               "2024-02-30 10:00:00", "2024-13-01", "05/03/2024 14:07:09",
                               "2024-03-05 25:00:00", "2024-03-05 14:07:09.1234567"};
  for (const char* t : texts) {
    auto fast = parse_datetime_text(t);
    auto slow = rt::DateTime::parse(t);
    ASSERT_EQ(fast.has_value(), slow.has_value()) << t;
    if (fast) {
      EXPECT_EQ(*fast, *slow) << t;
    }
  }
}

TEST(ValueFromText, FallsBackToTheTextRatherThanLosingIt) {
  EXPECT_EQ(value_from_text(Kind::Decimal, "not a number", 2), Value::string("not a number"));
  EXPECT_EQ(value_from_text(Kind::Long, "12", 0), Value::long_(12));
  EXPECT_EQ(value_from_text(Kind::Long, "99999999999", 0), Value::string("99999999999"));
  EXPECT_EQ(value_from_text(Kind::Date, "2024-02-29", 0), Value::date(rt::Date{2024, 2, 29}));
  EXPECT_EQ(value_from_text(Kind::Time, "08:09:10.5", 0),
            Value::time(rt::Time{8, 9, 10, 500000}));
}

}  // namespace
}  // namespace platform::db
