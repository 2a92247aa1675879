// Tests of the expression language: operators and their precedence, literals, every function,
// null handling, aggregates, compile errors and hostile input.
#include "platform/dw/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::dw {
namespace {

using rt::Value;

class FixedClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return {{2024, 3, 5}, {14, 30, 15, 0}}; }
};

// Three rows of (emp_id long, name string, salary decimal, dept string, hired date, flag bool)
// and a null in every column of row 3 but the id.
class TableContext : public ExpressionContext {
 public:
  TableContext() {
    auto d = [](const char* s) { return Value::decimal(*rt::Decimal::parse(s)); };
    rows_ = {
        {Value::long_(10), Value::string("Ana"), d("1000.50"), Value::string("A"),
         Value::date({2020, 1, 15}), Value::boolean(true)},
        {Value::long_(20), Value::string("bruno"), d("2000"), Value::string("B"),
         Value::date({2021, 6, 1}), Value::boolean(false)},
        {Value::long_(30), Value::null(rt::Kind::String), Value::null(rt::Kind::Decimal),
         Value::string("A"), Value::null(rt::Kind::Date), Value::null(rt::Kind::Boolean)},
    };
  }
  int find_column(std::string_view name) const override {
    static constexpr const char* names[] = {"emp_id", "name", "salary", "dept", "hired", "flag"};
    for (int i = 0; i < 6; ++i) {
      std::string a(name), b(names[i]);
      for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (a == b) return i + 1;
    }
    return 0;
  }
  int column_count() const override { return 6; }
  int find_computed(std::string_view name) const override { return name == "c_double" ? 0 : -1; }
  rt::Value computed_value(long row, int) const override {
    return Value::decimal(rows_[row - 1][0].to_decimal() * rt::Decimal(2));
  }
  const rt::Value& column_value(long row, int column) const override {
    return rows_.at(row - 1).at(column - 1);
  }
  long row_count() const override { return static_cast<long>(rows_.size()); }
  long current_row() const override { return 2; }
  ItemStatus row_status(long row) const override {
    return row == 3 ? ItemStatus::New : ItemStatus::NotModified;
  }
  std::string describe(std::string_view p) const override {
    return p == "datawindow.querymode" ? "Yes" : "!";
  }
  rt::DateTime now() const override { return clock_.now(); }
  // One retrieval argument, min_id (number), given 15; and one not given, max_id.
  int find_argument(std::string_view name) const override {
    return name == "min_id" ? 0 : name == "max_id" ? 1 : -1;
  }
  std::optional<rt::Kind> argument_kind(int) const override { return rt::Kind::Decimal; }
  rt::Value argument_value(int index) const override {
    return index == 0 ? Value::decimal(rt::Decimal(15)) : Value::null(rt::Kind::Decimal);
  }
  std::string edit_text() const override { return "typed"; }

 private:
  std::vector<std::vector<Value>> rows_;
  FixedClock clock_;
};

// A value as the tests write it: null, 'text', numbers in shortest form, the rest as text.
std::string render(const Value& v) {
  if (v.is_null()) return "null";
  if (v.kind() == rt::Kind::String) return "'" + v.as_string() + "'";
  if (v.kind() == rt::Kind::Decimal) return v.as_decimal().normalized().to_string();
  return v.to_string();
}

std::string run(std::string_view text, long row = 1) {
  TableContext ctx;
  std::string error;
  auto e = Expression::compile(text, ctx, error);
  if (!e) return "compile error";
  try {
    return render(e->evaluate(row, ctx));
  } catch (const ExpressionError&) {
    return "eval error";
  }
}

struct Case {
  const char* text;
  const char* expected;
  const char* what;
};

void check(const std::vector<Case>& cases, long row = 1) {
  for (const Case& c : cases) EXPECT_EQ(run(c.text, row), c.expected) << c.what << ": " << c.text;
}

TEST(DwExpression, OperatorsAndPrecedence) {
  check({
      {"1 + 2 * 3", "7", "multiplication before addition"},
      {"(1 + 2) * 3", "9", "parentheses"},
      {"10 - 4 - 3", "3", "subtraction is left-associative"},
      {"2 ^ 3 ^ 2", "64", "power is left-associative"},
      {"2 * 3 ^ 2", "18", "power before multiplication"},
      {"-2 ^ 2", "4", "unary minus binds tighter than power"},
      {"- - 3", "3", "double negation"},
      {"7 / 2", "3.5", "division is exact"},
      {"0.1 + 0.2", "0.3", "no binary floating point"},
      {"1 / 3", "0.3333333333333333333333333333", "28 significant digits"},
      {"2 ^ -1", "0.5", "negative integer power"},
      {"7 / 0", "null", "division by zero is null"},
      {"1 < 2 and 2 < 3", "true", "and"},
      {"1 > 2 or 2 < 3", "true", "or"},
      {"true or false and false", "true", "and binds tighter than or"},
      {"not 1 = 2", "true", "not applies to the comparison"},
      {"not true or true", "true", "not binds tighter than or"},
      {"1 = 1.00", "true", "numeric equality ignores the scale"},
      {"1 <> 2", "true", "<>"},
      {"2 >= 2 and 2 <= 2", "true", ">= <="},
      {"'abc' < 'abd'", "true", "text order"},
      {"'a' = 'A'", "false", "text comparison is case-sensitive"},
      {"'a' + 'b' + 'c'", "'abc'", "concatenation"},
      {"string(getrow()) + '/' + rowcount()", "'1/3'", "a number beside a text is written as text"},
      {"1.50 + ' kg'", "'1.5 kg'", "number before a text"},
      {"1 + 2 + 'x'", "'3x'", "left to right: the sum first"},
      {"3 in (1, 2, 3)", "true", "in"},
      {"3 not in (1, 2)", "true", "not in"},
      {"'b' in ('a', 'c')", "false", "in with texts"},
      {"5 between 1 and 10", "true", "between"},
      {"5 between 6 and 10 or true", "true", "between's and is not the logical and"},
      {"5 not between 1 and 4", "true", "not between"},
      {"'abc' like 'a%'", "true", "like %"},
      {"'abc' like 'a_c'", "true", "like _"},
      {"'abc' like 'b%'", "false", "like anchored at the start"},
      {"'ação' like 'a_ão'", "true", "like _ is one character, not one byte"},
      {"'abc' not like 'x%'", "true", "not like"},
      {"'%' like '%%'", "true", "pattern of only %"},
  });
}

// Numbers of different scales compare by value, whether a column meets a constant (read in place)
// or two computed numbers meet; scales far apart and mantissas of 28 digits too.
TEST(DwExpression, NumberComparisonsAcrossScales) {
  check({
      {"salary > 1000", "true", "scale 2 against scale 0"},
      {"salary = 1000.5", "true", "trailing zero of the stored value"},
      {"salary = 1000.500000000000", "true", "12 decimals against 2"},
      {"salary < 1000.5000000000000000000001", "true", "22 decimals against 2"},
      {"salary > 1000.4999999999999999999999", "true", "just below, 22 decimals"},
      {"1000.5 = salary", "true", "constant on the left"},
      {"salary <> 1000.51", "true", "one hundredth apart"},
      {"salary > -1000.50", "true", "a negative constant"},
      {"-salary < -1000.49", "true", "negative values"},
      {"-salary = -1000.50", "true", "negative values, equal"},
      {"emp_id = 10.0", "true", "a long column against a decimal constant"},
      {"emp_id < 10.0000000000000000000001", "true", "a long column, 22 decimals"},
      {"9999999999999999999999999999 > 999999999999999999999999999.9", "true",
       "28 digits at scales 0 and 1"},
      {"-9999999999999999999999999999 < 0.0000000001", "true", "28 digits, 10 scales apart"},
      {"0.0000000000000000000000000001 > 0", "true", "scale 28 against 0"},
      {"0.0000000000000000000000000001 < 0.000000000000000000000000001", "true",
       "scales 28 and 27"},
      {"1 - 1 = 0.000", "true", "zero at two scales"},
  });
}

TEST(DwExpression, Literals) {
  check({
      {"'it~'s'", "'it's'", "tilde-quote inside apostrophes"},
      {"\"say ~\"hi~\"\"", "'say \"hi\"'", "tilde-quote inside quotes"},
      {"'a~~b'", "'a~b'", "tilde-tilde"},
      {"'a~tb'", "'a\tb'", "tab escape"},
      {"'~065'", "'A'", "decimal character code"},
      {"'~h41'", "'A'", "hexadecimal character code"},
      {"1.5e2", "150", "exponent"},
      {".5", "0.5", "leading point"},
      {"TRUE", "true", "keywords in any case"},
      {"2024-01-31", "2024-01-31", "date literal"},
      {"10:30:00", "10:30:00", "time literal"},
      {"2024-01-31 10:30:00 > 2024-01-31", "true", "date-time literal against a date"},
  });
}

TEST(DwExpression, ColumnsAndRowFunctions) {
  check({
      {"emp_id * 2", "20", "column by name"},
      {"EMP_ID", "10", "column names in any case"},
      {"#3", "1000.5", "column by number"},
      {"name + '!'", "'Ana!'", "text column"},
      {"c_double", "20", "computed field by name"},
      {"getrow()", "1", "the row evaluated"},
      {"currentrow()", "2", "the DataStore's current row"},
      {"rowcount()", "3", "row count"},
      {"isrownew()", "false", "a retrieved row"},
      {"if(flag, 'y', 'n')", "'y'", "boolean column as a condition"},
      {"describe('datawindow.querymode')", "'Yes'", "describe callback"},
      {"IF ( lower ( describe ( \"datawindow.querymode\" ) ) = \"yes\", 0, 1)", "0",
       "query-mode protect expression"},
      {" IF ( IsRowNew (), 0, 1 )", "1", "new-row protect expression, blanks inside"},
      {" IF ( IsNull ( name ), 0, 1 )", "1", "null protect expression"},
  });
  check({
      {"isrownew()", "true", "a new row"},
      {" IF ( IsNull ( name ), 0, 1 )", "0", "null protect expression on a null"},
  }, 3);
}

TEST(DwExpression, FunctionsOfReportsAndEditing) {
  check({
      {"page()", "1", "a DataWindow that is not printed is one page"},
      {"'Page ' + page() + ' of ' + pageCount()", "'Page 1 of 1'", "page footer text"},
      {"PageCountAcross()", "1", "pages across"},
      {"gettext()", "'typed'", "the edit text of a validation rule"},
      {"if(gettext() = 'typed', 1, 0)", "1", "a rule testing the edit text"},
      {"bitmap('open.bmp')", "'open.bmp'", "a picture is kept as its file name"},
      {"bitmap(if(emp_id > 5, 'big.bmp', 'small.bmp'))", "'big.bmp'", "a computed picture"},
      {"bitmap(emp_id)", "'10'", "a picture name from a number"},
      {"profileint('\\none.ini', 's', 'k', 7)", "7", "no ini file: the default"},
      {"emp_id > min_id", "false", "a retrieval argument by name"},
      {"min_id * 2", "30", "an argument in arithmetic"},
      {"isnull(max_id)", "true", "an argument not given is null"},
      {"'Hired ' + hired", "'Hired 2020-01-15'", "text plus a date is the date's text"},
      {"hired + ' hired'", "'2020-01-15 hired'", "a date plus text"},
      {"'At ' + 10:30:00", "'At 10:30:00'", "text plus a time"},
      {"'x' + 2024-03-05 08:00:00", "'x2024-03-05 08:00:00'", "text plus a date-time"},
      {"emp_id[1]", "20", "the value one row later"},
      {"emp_id[-1]", "null", "before the first row there is no value"},
      {"emp_id[2] - emp_id", "20", "two rows later"},
      {"emp_id[3]", "null", "after the last row there is no value"},
      {"c_double[1]", "40", "a computed field one row later"},
      {"name[+0]", "'Ana'", "offset zero is the row itself"},
  });
  check({
      {"emp_id[-1]", "20", "one row earlier"},
      {"if(dept = dept[-2], 'same', 'other')", "'same'", "comparing with an earlier row"},
  }, 3);
}

TEST(DwExpression, Comments) {
  check({
      {"1 /* one */ + 2", "3", "a comment between tokens"},
      {"/* first */ emp_id /* last */", "10", "comments around the value"},
      {"1 + /* a / b * c */ 1", "2", "operators inside a comment are not read"},
      {"'/* text */'", "'/* text */'", "not a comment inside a text"},
      {"/* estimated * rate */", "null", "a field commented out whole has no value"},
      {"2 /**/ * 3", "6", "an empty comment"},
  });
  TableContext ctx;
  std::string error;
  EXPECT_FALSE(Expression::compile("1 + /* open", ctx, error));
  EXPECT_NE(error.find("Unterminated comment"), std::string::npos) << error;
  EXPECT_FALSE(Expression::compile("", ctx, error)) << "an empty text is still no expression";
}

TEST(DwExpression, NullPropagation) {
  check({
      {"salary + 1", "null", "arithmetic with null"},
      {"name + 'x'", "null", "concatenation with null"},
      {"salary = 1", "null", "comparison with null"},
      {"isnull(salary)", "true", "isnull"},
      {"isnull(emp_id)", "false", "isnull of a value"},
      {"salary = 1 or true", "true", "null or true"},
      {"salary = 1 and false", "false", "null and false"},
      {"salary = 1 and true", "null", "null and true"},
      {"not (salary = 1)", "null", "not null"},
      {"if(salary = 1, 'y', 'n')", "'n'", "a null condition takes the else branch"},
      {"salary in (1, 2)", "null", "in with null"},
      {"salary between 1 and 2", "null", "between with null"},
      {"len(name)", "null", "functions of null"},
      {"string(salary)", "null", "string of null"},
      {"upper(name) = 'X'", "null", "nested"},
  }, 3);
}

TEST(DwExpression, StringFunctions) {
  check({
      {"upper('ção')", "'ÇÃO'", "upper of accented letters"},
      {"lower('ÁB')", "'áb'", "lower"},
      {"len('ção')", "3", "len counts characters"},
      {"trim('  a b  ')", "'a b'", "trim"},
      {"lefttrim('  a ')", "'a '", "lefttrim"},
      {"righttrim(' a  ')", "' a'", "righttrim"},
      {"left('ação', 2)", "'aç'", "left by characters"},
      {"right('ação', 2)", "'ão'", "right"},
      {"mid('abcdef', 2, 3)", "'bcd'", "mid with length"},
      {"mid('abcdef', 4)", "'def'", "mid to the end"},
      {"mid('abc', 0)", "''", "mid from 0"},
      {"pos('abcabc', 'c')", "3", "pos"},
      {"pos('abcabc', 'c', 4)", "6", "pos from a start"},
      {"pos('abc', 'x')", "0", "pos absent"},
      {"lastpos('abcabc', 'b')", "5", "lastpos"},
      {"replace('abcdef', 2, 3, 'X')", "'aXef'", "replace"},
      {"fill('ab', 5)", "'ababa'", "fill"},
      {"space(3)", "'   '", "space"},
      {"match('abc', '^a.c$')", "true", "match"},
      {"match('abc', '^b')", "false", "match fails"},
      {"asc('A')", "65", "asc"},
      {"char(66)", "'B'", "char"},
      {"wordcap('joão da silva')", "'João Da Silva'", "wordcap"},
      {"isnumber('12.5')", "true", "isnumber"},
      {"isnumber('x')", "false", "isnumber of text"},
      {"isdate('2024-02-30')", "false", "isdate of an invalid date"},
      {"string(12.50)", "'12.5'", "string of a number"},
      {"string(1234.5, '#,##0.00')", "'1,234.50'", "string with a number format"},
      {"string(0.5, '0%')", "'50%'", "percent format"},
      {"string(-3, '#,##0;(#,##0)')", "'(3)'", "negative section"},
      {"string(2024-03-05, 'dd/mm/yyyy')", "'05/03/2024'", "string with a date format"},
      {"string(14:05:09, 'hh:mm')", "'14:05'", "minutes after hours"},
      {"string(hired, 'mmm d, yyyy')", "'Jan 15, 2020'", "month names"},
      {"string('1234567', '@@@-@@@@')", "'123-4567'", "string format"},
  });
}

TEST(DwExpression, NumberFunctions) {
  check({
      {"abs(-2.5)", "2.5", "abs"},
      {"round(2.345, 2)", "2.35", "round half away from zero"},
      {"round(-2.5, 0)", "-3", "round negative half"},
      {"round(1234, -2)", "1200", "round to hundreds"},
      {"truncate(2.349, 2)", "2.34", "truncate"},
      {"mod(7, 3)", "1", "mod"},
      {"mod(-7, 3)", "-1", "mod keeps the sign of the dividend"},
      {"mod(1, 0)", "null", "mod by zero"},
      {"max(3, 5)", "5", "max of two"},
      {"min('a', 'b')", "'a'", "min of texts"},
      {"int(-2.5)", "-3", "int is the floor"},
      {"ceiling(2.1)", "3", "ceiling"},
      {"sign(-3)", "-1", "sign"},
      {"sqrt(16)", "4", "sqrt"},
      {"number('12.5')", "12.5", "number of text"},
      {"number('abc')", "0", "number of a text that is none"},
      {"long('42')", "42", "long"},
      {"integer('3.7')", "3", "integer truncates"},
      {"dec('1.005')", "1.005", "dec keeps every digit"},
      {"real('0.5')", "0.5", "real"},
      {"rgb(255, 255, 175)", "11534335", "rgb"},
      {"case(emp_id when 10 then 'ten' else 'other')", "'ten'", "case when"},
      {"case(emp_id when 1, 2 then 'a' when 5 to 15 then 'b' else 'c')", "'b'", "case range"},
      {"case(emp_id when is > 50 then 'big' when is <= 10 then 'small')", "'small'", "case is"},
      {"case(emp_id when 99 then 1)", "null", "case without else and no match"},
      {"case(name when 'Ana' then case(dept when 'A' then 'Ana A' else '?') else '-')",
       "'Ana A'", "nested case"},
  });
}

TEST(DwExpression, DateFunctions) {
  check({
      {"date('2024-01-31')", "2024-01-31", "date of text"},
      {"date('not a date')", "1900-01-01", "date of a text that is none"},
      {"date(2024, 2, 29)", "2024-02-29", "date of parts"},
      {"date(2023, 2, 29)", "null", "date of invalid parts"},
      {"date(2024-01-31 10:30:00)", "2024-01-31", "date of a date-time"},
      {"time('10:30')", "10:30:00", "time of text"},
      {"time(10, 30, 15)", "10:30:15", "time of parts"},
      {"datetime(2024-03-05, 10:30:00)", "2024-03-05 10:30:00", "datetime of date and time"},
      {"datetime('2024-03-05')", "2024-03-05 00:00:00", "datetime of a date text"},
      {"today()", "2024-03-05", "today from the injected clock"},
      {"now()", "14:30:15", "now from the injected clock"},
      {"year(2024-03-05)", "2024", "year"},
      {"month(2024-03-05)", "3", "month"},
      {"day(2024-03-05)", "5", "day"},
      {"hour(10:20:30)", "10", "hour"},
      {"minute(10:20:30)", "20", "minute"},
      {"second(10:20:30)", "30", "second"},
      {"year(2024-03-05 10:00:00)", "2024", "year of a date-time"},
      {"relativedate(2024-01-31, 1)", "2024-02-01", "relativedate forward"},
      {"relativedate(2024-03-01, -1)", "2024-02-29", "relativedate backward over a leap day"},
      {"daysafter(2024-01-01, 2024-03-01)", "60", "daysafter"},
      {"daysafter(2024-03-01, 2024-01-01)", "-60", "daysafter negative"},
      {"secondsafter(10:00:00, 10:01:30)", "90", "secondsafter"},
      {"relativetime(23:59:00, 120)", "23:59:59", "relativetime stops at the end of the day"},
      {"daynumber(2024-03-05)", "3", "daynumber: Sunday is 1"},
      {"dayname(2024-03-05)", "'Tuesday'", "dayname"},
      {"hired < 2021-01-01", "true", "date column against a literal"},
  });
}

TEST(DwExpression, Aggregates) {
  check({
      {"sum(salary for all)", "3000.5", "sum skips nulls"},
      {"sum(salary)", "3000.5", "sum without a range is over all rows"},
      {"count(salary for all)", "2", "count counts values, not nulls"},
      {"count(emp_id for all)", "3", "count"},
      {"avg(salary for all)", "1500.25", "avg of the values"},
      {"max(salary for all)", "2000", "max aggregate"},
      {"min(name for all)", "'Ana'", "min of texts"},
      {"count(dept for all distinct)", "2", "distinct"},
      {"emp_id / sum(emp_id for all)", "0.1666666666666666666666666667", "share of the total"},
      {"sum(emp_id * 2 for all)", "120", "an expression inside"},
      {"first(name for all)", "'Ana'", "first row's value"},
      {"last(emp_id for all)", "30", "last row's value"},
      {"first(name for page)", "'Ana'", "first on the page (one page)"},
      {"last(name for all)", "null", "last may be null"},
  });
  // cumulativeSum: the running total up to the row; nulls add nothing.
  const char* running[] = {"10", "30", "60"};
  const char* running_salary[] = {"1000.5", "3000.5", "3000.5"};
  for (long r = 1; r <= 3; ++r) {
    EXPECT_EQ(run("cumulativesum(emp_id for all)", r), running[r - 1]) << r;
    EXPECT_EQ(run("cumulativeSum(salary for all)", r), running_salary[r - 1]) << r;
    EXPECT_EQ(run("cumulativesum(emp_id)", r), running[r - 1]) << "no range is all rows";
  }
  TableContext ctx;
  std::string error;
  auto e = Expression::compile("sum(emp_id for group 1)", ctx, error);
  ASSERT_TRUE(e) << error;
  EXPECT_THROW(e->evaluate(1, ctx), ExpressionError) << "no group 1 in this context";
}

TEST(DwExpression, AggregateCacheGivesTheSameValues) {
  TableContext ctx;
  std::string error;
  for (const char* text : {"emp_id * 100 / sum(emp_id for all)", "cumulativesum(emp_id for all)",
                           "cumulativesum(salary for all) + sum(emp_id for all)"}) {
    auto e = Expression::compile(text, ctx, error);
    ASSERT_TRUE(e) << error;
    AggregateCache cache;
    for (long r : {2L, 1L, 3L, 2L})  // in any order: the cache keeps every row's total
      EXPECT_EQ(render(e->evaluate(r, ctx, &cache)), render(e->evaluate(r, ctx))) << text << r;
  }
}

// The test context does not tell column kinds, so these are found per row.
TEST(DwExpression, RunTimeTypeErrors) {
  check({
      {"name = emp_id", "eval error", "text compared with number"},
      {"name + flag", "eval error", "text plus boolean"},
      {"upper(emp_id)", "eval error", "function of the wrong type"},
      {"if(name, 1, 2)", "eval error", "a text as condition"},
      {"hired + 1", "eval error", "date arithmetic needs relativedate"},
      {"-name", "eval error", "negative text"},
      {"10 ^ 1000", "eval error", "overflow"},
  });
}

TEST(DwExpression, TypeErrorsFoundAtCompileTime) {
  struct ErrorCase {
    const char* text;
    const char* fragment;
  };
  const ErrorCase cases[] = {
      {"'a' = 1", "a string compared with a number"},
      {"'a' + true", "a boolean added to a string"},
      {"if('x', 1, 2)", "a string cannot be a condition"},
      {"2024-01-01 + 1", "'+' needs numbers, not a date"},
      {"-'a'", "'-' needs numbers"},
      {"'a' like 1", "like needs strings"},
      {"sum('x' for all)", "sum and avg need"},
      {"true and 'x'", "a string cannot be a condition"},
      {"upper('a') * 2", "arithmetic needs numbers, not a string"},
      {"today() = 10:00:00", "a date compared with a time"},
      {"3 in (1, 'b')", "a number compared with a string"},
      {"cumulativesum('x' for all)", "sum and avg need"},
      {"min_id = 'x'", "a number compared with a string"},
  };
  TableContext ctx;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Expression::compile(c.text, ctx, error)) << c.text;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " gave: " << error;
  }
  std::string error;
  for (const char* ok : {"today() = 2024-03-05 10:00:00", "1 + 'a'", "if(1, 'a', 'b') + 'c'",
                         "max(1, 2) = 2", "name = 'x' or emp_id = 1"})
    EXPECT_TRUE(Expression::compile(ok, ctx, error)) << ok << ": " << error;
}

TEST(DwExpression, CompileErrors) {
  struct ErrorCase {
    const char* text;
    const char* fragment;  // expected inside the error text
  };
  const ErrorCase cases[] = {
      {"", "Value expected"},
      {"1 +", "Value expected at end of expression"},
      {"(1", "')' expected"},
      {"1 2", "at position 3"},
      {"foo(1)", "Unknown function 'foo'"},
      {"nosuch = 1", "Unknown column 'nosuch'"},
      {"#99", "Column #99 does not exist"},
      {"#", "Column number expected"},
      {"'abc", "Unterminated string"},
      {"left('a')", "Wrong number of arguments"},
      {"sum(sum(emp_id for all) for all)", "cannot contain another aggregate"},
      {"sum(emp_id for everything)", "'all' or 'group' expected"},
      {"1 ? 2", "Unexpected character '?'"},
      {"2024-02-30", "Invalid date"},
      {"5 between 1", "'and' of between expected"},
      {"case(emp_id then 1)", "'when' expected"},
      {"case(emp_id when 1 2)", "'then' expected"},
      {"case(emp_id when is 1 then 2)", "comparison operator expected"},
      {"emp_id[x]", "Row offset expected"},
      {"emp_id[1.5]", "Row offset expected"},
      {"emp_id[1", "']' expected"},
      {"min_id[1]", "A retrieval argument has no rows"},
      {"profileint('a', 'b', 'c')", "Wrong number of arguments"},
      {"bitmap()", "Wrong number of arguments"},
      {"page(1)", "Wrong number of arguments"},
      {"profilestring('a', 'b', 'c', 'd')", "Unknown function"},
  };
  TableContext ctx;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Expression::compile(c.text, ctx, error)) << c.text;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " gave: " << error;
  }
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DwExpression, HostileInputIsRefusedNotCrashed) {
  TableContext ctx;
  std::string error;
  struct Deep {
    std::string text;
    const char* what;
  };
  const Deep deep[] = {
      {std::string(5000, '(') + "1" + std::string(5000, ')'), "parentheses"},
      {std::string(5000, '-') + "1", "a unary minus chain"},
      {repeated("not ", 3000) + "true", "a not chain"},
      {repeated("abs(", 3000) + "1" + std::string(3000, ')'), "nested calls"},
      {repeated("1 + (", 3000) + "1" + std::string(3000, ')'), "right-nested sums"},
      {repeated("if(true, ", 3000) + "1" + repeated(", 0)", 3000), "nested if"},
      {repeated("case(1 when 1 then ", 3000) + "1" + std::string(3000, ')'), "nested case"},
      {repeated("sum(", 3000) + "1" + std::string(3000, ')'), "nested aggregates"},
  };
  for (const Deep& d : deep) {
    EXPECT_FALSE(Expression::compile(d.text, ctx, error)) << d.what;
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << d.what << ": " << error;
  }
  std::string nots = std::string(3000, 'n') + "ot true";
  EXPECT_FALSE(Expression::compile(nots, ctx, error)) << "an unknown name";
  // Long and / or chains are one node: generated filters with many terms still work.
  std::string ors = "emp_id = 0";
  for (int i = 1; i < 5000; ++i) ors += " or emp_id = " + std::to_string(i);
  auto e = Expression::compile(ors, ctx, error);
  ASSERT_TRUE(e) << error;
  EXPECT_TRUE(e->test(1, ctx));
  auto fill = Expression::compile("fill('x', 100000000)", ctx, error);
  ASSERT_TRUE(fill);
  EXPECT_THROW(fill->evaluate(1, ctx), ExpressionError) << "a huge fill is refused at run time";
}

// A flat run of one operator level is not nesting: generated sums of thousands of terms compile
// and evaluate (the evaluator folds the run without a deep stack).
TEST(DwExpression, LongFlatChainsCompileAndEvaluate) {
  TableContext ctx;
  struct Case {
    std::string_view term;
    std::string_view op;
    int terms;
    const char* expected;
  };
  const Case cases[] = {
      {"1", " + ", 800, "800"},
      {"1", " + ", 5000, "5000"},
      {"emp_id", " + ", 5000, "50000"},
      {"salary", " - ", 801, "-799399.5"},
      {"2", " * ", 60, "1152921504606846976"},
      {"'a'", " + ", 3000, ""},  // checked by length below
      {"emp_id", " - 2 * ", 5000, "-99970"},  // 10 - 2*10 - 2*10 ...
  };
  for (const Case& c : cases) {
    std::string text(c.term);
    for (int i = 1; i < c.terms; ++i) text += std::string(c.op) + std::string(c.term);
    std::string error;
    auto e = Expression::compile(text, ctx, error);
    ASSERT_TRUE(e) << c.terms << " terms of " << c.term << ": " << error;
    const Value v = e->evaluate(1, ctx);
    if (*c.expected) EXPECT_EQ(render(v), c.expected) << c.terms << " terms of " << c.term;
    else EXPECT_EQ(v.as_string().size(), static_cast<std::size_t>(c.terms));
  }
  // A long sum inside parentheses and a call is still one level of nesting each.
  std::string sum = "1";
  for (int i = 1; i < 5000; ++i) sum += "+1";
  EXPECT_EQ(run("abs((" + sum + ") * -1)"), "5000");
  EXPECT_EQ(run("sum(" + sum + " for all)"), "15000");
}

TEST(DwExpression, TestTreatsNullAsFalse) {
  TableContext ctx;
  std::string error;
  auto e = Expression::compile("salary > 0", ctx, error);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->test(1, ctx));
  EXPECT_FALSE(e->test(3, ctx)) << "null is not true";
  auto n = Expression::compile("emp_id - 10", ctx, error);
  EXPECT_FALSE(n->test(1, ctx)) << "zero is false";
  EXPECT_TRUE(n->test(2, ctx)) << "a number other than zero is true";
}

TEST(DwExpression, ColumnReferenceAndText) {
  TableContext ctx;
  std::string error;
  EXPECT_EQ(Expression::compile("salary", ctx, error)->column_reference(), 3);
  EXPECT_EQ(Expression::compile("#2", ctx, error)->column_reference(), 2);
  EXPECT_EQ(Expression::compile("salary + 1", ctx, error)->column_reference(), 0);
  EXPECT_EQ(Expression::compile(" a_text ", ctx, error), std::nullopt);
  auto e = Expression::compile("sum(emp_id for all)", ctx, error);
  EXPECT_TRUE(e->uses_other_rows());
  EXPECT_EQ(e->text(), "sum(emp_id for all)");
  Expression copy = *e;
  EXPECT_EQ(render(copy.evaluate(1, ctx)), "60");
}

TEST(DwExpression, CompareForSort) {
  EXPECT_LT(compare_for_sort(Value::null(rt::Kind::Long), Value::long_(1)), 0) << "null first";
  EXPECT_EQ(compare_for_sort(Value::null(rt::Kind::Long), Value::null(rt::Kind::Long)), 0);
  EXPECT_LT(compare_for_sort(Value::long_(2), Value::long_(10)), 0);
  struct Case {
    const char* a;
    const char* b;
    const char* what;  // a sorts before b
  };
  const Case texts[] = {
      {"a", "B", "letters regardless of case"},
      {"a", "A", "lower case first among equals"},
      {"acao", "ação", "unaccented first among equals"},
      {"ação", "acb", "accents do not change the letter"},
      {"Élio", "Fabio", "an accented capital is its letter"},
      {"9", "a", "digits before letters"},
      {"ab", "a-b", "symbols after letters"},
      {"a b", "ab", "blanks first"},
      {"ab", "abc", "a prefix first"},
  };
  for (const Case& c : texts) {
    EXPECT_LT(compare_for_sort(Value::string(c.a), Value::string(c.b)), 0) << c.what;
    EXPECT_GT(compare_for_sort(Value::string(c.b), Value::string(c.a)), 0) << c.what;
  }
  EXPECT_EQ(compare_for_sort(Value::string("ação"), Value::string("ação")), 0);
  EXPECT_EQ(compare_for_sort(Value::decimal(*rt::Decimal::parse("1.50")),
                             Value::decimal(*rt::Decimal::parse("1.5"))), 0);
  EXPECT_GT(compare_for_sort(Value::date({2024, 1, 2}), Value::date({2024, 1, 1})), 0);
}

}  // namespace
}  // namespace platform::dw
