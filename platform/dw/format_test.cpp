// Tests of display formats (numbers, dates, times, strings, sections, regional separators) and of
// texts read back through edit masks.
#include "platform/dw/format.h"

#include <gtest/gtest.h>

namespace platform::dw {
namespace {

using rt::Kind;
using rt::Value;

Value dec(const char* s) { return Value::decimal(*rt::Decimal::parse(s)); }

TEST(DwFormat, DisplayFormats) {
  struct Case {
    Value value;
    const char* format;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {dec("1234.5"), "#,##0.00", "1,234.50", "grouping and two places"},
      {dec("1234.555"), "#,##0.00", "1,234.56", "rounded half away from zero"},
      {dec("-1234.5"), "#,##0.00", "-1,234.50", "negative without a negative section"},
      {dec("-3"), "#,##0;(#,##0)", "(3)", "negative section"},
      {dec("0"), "#,##0;(#,##0);zero", "zero", "zero section"},
      {Value::null(Kind::Decimal), "#,##0;(#,##0);zero;-", "-", "null section"},
      {Value::null(Kind::Decimal), "#,##0", "", "null without a null section"},
      {dec("0.5"), "0%", "50%", "percent"},
      {dec("0.5"), "#.00", ".50", "no integer digit required"},
      {dec("7"), "000", "007", "leading zeros"},
      {dec("2"), "#,##0.##", "2", "optional decimals dropped with their point"},
      {dec("2.5"), "0.0#", "2.5", "optional second decimal"},
      {dec("1234"), "[General]", "1234", "general"},
      {dec("12"), "\"R$ \"#,##0.00", "R$ 12.00", "quoted literal"},
      {dec("-0.001"), "0.00", "0.00", "a negative that rounds to zero has no sign"},
      {dec("9999999999999999999999999999"), "0%", "9999999999999999999999999999",
       "a percentage beyond 28 digits falls back to the number"},
      {dec("1.5"), "0.00000000000000000000000000000000000000000", "1.5000000000000000000000000000",
       "more places than a decimal holds"},
      {Value::long_(1234567), "#,##0", "1,234,567", "long"},
      {Value::date({2024, 3, 5}), "dd/mm/yyyy", "05/03/2024", "date"},
      {Value::date({2024, 3, 5}), "d/m/yy", "5/3/24", "short parts"},
      {Value::date({2024, 3, 5}), "dddd, mmmm d", "Tuesday, March 5", "names"},
      {Value::date({2024, 3, 5}), "[shortdate]", "2024-03-05", "named short date"},
      {Value::null(Kind::Date), "dd/mm/yyyy;sem data", "sem data", "null section of a date"},
      {Value::time({14, 5, 9, 123456}), "hh:mm:ss.fff", "14:05:09.123", "time with fraction"},
      {Value::time({14, 5, 9, 0}), "h:mm am/pm", "2:05 pm", "twelve hours"},
      {Value::time({0, 5, 0, 0}), "hh AM/PM", "12 AM", "midnight in twelve hours"},
      {Value::datetime({{2024, 3, 5}, {9, 7, 0, 0}}), "dd/mm/yyyy hh:mm", "05/03/2024 09:07",
       "m after h is minutes"},
      {Value::datetime({{2024, 3, 5}, {9, 7, 0, 0}}), "mm/dd/yyyy", "03/05/2024", "m is month"},
      {Value::string("12345678"), "@@@@@-@@@", "12345-678", "string picture"},
      {Value::string("12"), "(@@@)", "(12)", "shorter than the picture"},
      {Value::string("abc"), "", "abc", "no format"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_value(c.value, c.format), c.expected) << c.what;

  Regional br;
  br.decimal = ',';
  br.thousands = '.';
  br.short_date = "dd/mm/yyyy";
  EXPECT_EQ(format_value(dec("1234567.891"), "#,##0.00", br), "1.234.567,89");
  EXPECT_EQ(format_value(Value::date({2024, 3, 5}), "[shortdate]", br), "05/03/2024");
}

TEST(DwFormat, TextsThroughEditMasks) {
  struct Case {
    const char* text;
    Kind kind;
    const char* mask;
    const char* expected;  // the value's text, "null", or "refused"
    const char* what;
  };
  const Case cases[] = {
      {"05/03/2024", Kind::Date, "dd/mm/yyyy", "2024-03-05", "date"},
      {"5/3/24", Kind::Date, "dd/mm/yy", "2024-03-05", "short parts, two-digit year"},
      {"05/03/75", Kind::Date, "dd/mm/yy", "1975-03-05", "two-digit year of the last century"},
      {"31/02/2024", Kind::Date, "dd/mm/yyyy", "refused", "invalid date"},
      {"05-03-2024", Kind::Date, "dd/mm/yyyy", "refused", "wrong separator"},
      {"05/03/2024x", Kind::Date, "dd/mm/yyyy", "refused", "trailing text"},
      {"05 Mar 2024", Kind::Date, "dd mmm yyyy", "2024-03-05", "month name"},
      {"2024-03-05", Kind::Date, "", "2024-03-05", "no mask"},
      {"14:30", Kind::Time, "hh:mm", "14:30:00", "time"},
      {"02:30 PM", Kind::Time, "hh:mm AM/PM", "14:30:00", "twelve hours"},
      {"25:00", Kind::Time, "hh:mm", "refused", "invalid hour"},
      {"05/03/2024 14:30", Kind::DateTime, "dd/mm/yyyy hh:mm", "2024-03-05 14:30:00", "date-time"},
      {"1,234.56", Kind::Decimal, "###,##0.00", "1234.56", "number with grouping"},
      {"-12", Kind::Decimal, "###,##0.00", "-12", "negative"},
      {"12a", Kind::Decimal, "###,##0.00", "refused", "letter in a number"},
      {"50%", Kind::Decimal, "0%", "0.5", "percent"},
      {"42", Kind::Long, "", "42", "long without mask"},
      {"", Kind::Long, "", "null", "empty is null"},
      {"   ", Kind::Date, "dd/mm/yyyy", "null", "blank is null"},
      {"texto", Kind::String, "", "texto", "text as it is"},
      {"true", Kind::Boolean, "", "true", "boolean"},
      {"14:30:15.12", Kind::Time, "hh:mm:ss.ffffff", "14:30:15.120000", "fraction digits"},
      {"14:30:15.1234567891", Kind::Time, "hh:mm:ss.ffffffffff", "14:30:15.123456",
       "ten fraction digits: those past the microsecond are dropped"},
      {"14:30:15.9999999999", Kind::Time, "hh:mm:ss.ffffffffff", "14:30:15.999999",
       "dropped, not rounded into the next second"},
      {"14:30:15.123456789012345678901234567890", Kind::Time,
       "hh:mm:ss.ffffffffffffffffffffffffffffff", "14:30:15.123456", "thirty fraction digits"},
      {"05/03/2024 14:30:15.99999999999", Kind::DateTime, "dd/mm/yyyy hh:mm:ss.fffffffffff",
       "2024-03-05 14:30:15.999999", "a date-time with a long fraction"},
      {"14:30:15.1234567", Kind::Time, "hh:mm:ss.ffffff", "refused",
       "more digits than the mask has"},
      {"99999999999999999999/03/2024", Kind::Date, "dd/mm/yyyy", "refused", "a long day"},
      {"05/03/20242024", Kind::Date, "dd/mm/yyyyyyyy", "refused", "a year is four digits"},
  };
  for (const Case& c : cases) {
    const auto v = parse_text(c.text, c.kind, c.mask);
    const std::string got = !v ? "refused" : v->is_null() ? "null" : v->to_string();
    EXPECT_EQ(got, c.expected) << c.what;
    if (v && !v->is_null()) {
      EXPECT_EQ(v->kind(), c.kind) << c.what;
    }
  }
  Regional br;
  br.decimal = ',';
  br.thousands = '.';
  EXPECT_EQ(parse_text("1.234,56", Kind::Decimal, "###,##0.00", br)->to_string(), "1234.56");
}

}  // namespace
}  // namespace platform::dw
