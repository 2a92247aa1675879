// Tests of the date and time helpers without a database: literals per product, the parsing
// tables, relativetime's carries (month, year, February of common and leap years), secondsafter
// and the name abbreviation.
#include "util/date_helpers.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

namespace rt = platform::rt;

rt::DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return rt::DateTime{rt::Date{y, mo, d}, rt::Time{h, mi, s, us}};
}

TEST(DateLiterals, PerProduct) {
  const rt::DateTime v = dt(2024, 3, 5, 14, 7, 9, 250000);
  struct Case {
    DbProduct product;
    const char* literal;   // datetime_literal (f_datetime_to_string)
    const char* database;  // database_literal (u_nv_datetime.to_database)
  };
  const Case cases[] = {
      {DbProduct::mssql, "'2024-03-05 14:07:09.250'", "'2024-03-05 14:07:09.250'"},
      {DbProduct::other, "'2024-03-05 14:07:09.250'", "'2024-03-05 14:07:09.250'"},
      {DbProduct::oracle, "to_date ( '05/03/2024 14:07:09', 'dd/mm/yyyy hh24:mi:ss' ) ",
       "to_date ( '05/03/2024 14:07:09', 'dd/mm/yyyy hh24:mi:ss' ) "},
      {DbProduct::sapdb, "'2024-03-05 14:07:09.250000'", "'2024-03-05 14:07:09'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(datetime_literal(c.product, v), c.literal);
    EXPECT_EQ(database_literal(c.product, v), c.database);
    EXPECT_EQ(database_literal(c.product, std::nullopt), " null ");
  }
  // The fraction is cut to milliseconds, never rounded up into the next second.
  EXPECT_EQ(datetime_literal(DbProduct::mssql, dt(2024, 12, 31, 23, 59, 59, 999999)), "'2024-12-31 23:59:59.999'");
  EXPECT_EQ(datetime_literal(DbProduct::sapdb, dt(9, 1, 2, 3, 4, 5, 6)), "'0009-01-02 03:04:05.000006'");
}

TEST(DateParsing, FixedLayout) {
  struct Case {
    std::optional<std::string> text;
    std::optional<rt::DateTime> expected;
  };
  const Case cases[] = {
      {"05/03/2024 14:07:09", dt(2024, 3, 5, 14, 7, 9)},
      {"05/03/2024", dt(2024, 3, 5)},
      {"05/03/2024   08:30", dt(2024, 3, 5, 8, 30)},
      {"29/02/2024 00:00:01", dt(2024, 2, 29, 0, 0, 1)},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"29/02/2023 10:00:00", std::nullopt},  // no such day
      {"ab/03/2024", std::nullopt},
      {"05/03/2024 25:00:00", std::nullopt},
      {"5/3/2024", std::nullopt},  // the layout is fixed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(null)"));
    EXPECT_EQ(f_string_to_datetime(c.text), c.expected);
  }
}

TEST(DateParsing, VaryingLayout) {
  struct Case {
    const char* text;
    std::optional<rt::DateTime> convert;      // f_convertstringtodatetime
    std::optional<rt::DateTime> from_string;  // u_nv_datetime.from_string
  };
  const Case cases[] = {
      {"2024-03-05T14:07:09", dt(2024, 3, 5, 14, 7, 9), std::nullopt},
      {"2024-03-05 14:07:09", dt(2024, 3, 5, 14, 7, 9), dt(2024, 3, 5, 14, 7, 9)},
      {"05/03/2024 14:07", dt(2024, 3, 5, 14, 7), dt(2024, 3, 5, 14, 7)},
      {"  05/03/2024   14:07:09.5 ", dt(2024, 3, 5, 14, 7, 9, 500000), dt(2024, 3, 5, 14, 7, 9, 500000)},
      {"2024/3/5 9:05", dt(2024, 3, 5, 9, 5), dt(2024, 3, 5, 9, 5)},
      {"2024-03-05", dt(2024, 3, 5), dt(2024, 3, 5)},
      {"05-03-2024", dt(2024, 3, 5), dt(2024, 3, 5)},
      {"no date at all", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"2024-02-30 10:00", std::nullopt, std::nullopt},
      {"2024-03-05 99:00", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(f_convertstringtodatetime(std::string(c.text)), c.convert);
    EXPECT_EQ(datetime_from_string(std::string(c.text)), c.from_string);
  }
  EXPECT_EQ(f_convertstringtodatetime(std::nullopt), std::nullopt);
  // A long text is no date and costs no more than its first characters.
  EXPECT_EQ(f_convertstringtodatetime(std::string(100000, '1')), std::nullopt);
}

TEST(RelativeTime, CarriesAcrossDaysMonthsYearsAndFebruary) {
  struct Case {
    rt::DateTime start;
    rt::Time diff;
    std::int32_t days;
    bool subtract;
    rt::DateTime expected;
  };
  const Case cases[] = {
      {dt(2023, 12, 31, 23, 59, 30), {0, 0, 45, 0}, 0, false, dt(2024, 1, 1, 0, 0, 15)},      // year
      {dt(2023, 3, 1, 0, 0, 30), {0, 1, 0, 0}, 1, true, dt(2023, 2, 27, 23, 59, 30)},         // common Feb
      {dt(2024, 3, 1, 0, 0, 30), {0, 1, 0, 0}, 1, true, dt(2024, 2, 28, 23, 59, 30)},         // leap Feb
      {dt(2024, 2, 28, 23, 30, 0), {1, 0, 0, 0}, 0, false, dt(2024, 2, 29, 0, 30, 0)},        // into Feb 29
      {dt(2023, 2, 28, 23, 30, 0), {1, 0, 0, 0}, 0, false, dt(2023, 3, 1, 0, 30, 0)},         // past Feb 28
      {dt(2024, 1, 31, 22, 15, 50), {2, 44, 15, 0}, 0, false, dt(2024, 2, 1, 1, 0, 5)},       // month
      {dt(2024, 4, 30, 12, 0, 0), {0, 0, 0, 0}, 1, false, dt(2024, 5, 1, 12, 0, 0)},
      {dt(2024, 1, 1, 0, 0, 0), {0, 0, 1, 0}, 0, true, dt(2023, 12, 31, 23, 59, 59)},         // year back
      {dt(2024, 5, 10, 10, 20, 30, 123), {23, 59, 59, 0}, 30, false, dt(2024, 6, 10, 10, 20, 29, 123)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.to_string());
    EXPECT_EQ(relativetime(c.start, c.diff, c.days, c.subtract), c.expected);
  }
  struct SecondsCase {
    rt::DateTime start;
    std::int32_t seconds;
    rt::DateTime expected;
  };
  const SecondsCase by_seconds[] = {
      {dt(2023, 12, 31, 23, 59, 30), 45, dt(2024, 1, 1, 0, 0, 15)},
      {dt(2023, 3, 1, 0, 0, 30), -(86400 + 60), dt(2023, 2, 27, 23, 59, 30)},
      {dt(2024, 2, 28, 12, 0, 0), 2 * 86400, dt(2024, 3, 1, 12, 0, 0)},
      {dt(2023, 2, 28, 12, 0, 0), 2 * 86400, dt(2023, 3, 2, 12, 0, 0)},
      {dt(2024, 1, 31, 0, 0, 0), -1, dt(2024, 1, 30, 23, 59, 59)},
      {dt(2024, 1, 31, 0, 0, 0), 0, dt(2024, 1, 31, 0, 0, 0)},
  };
  for (const SecondsCase& c : by_seconds) {
    SCOPED_TRACE(c.start.to_string() + " " + std::to_string(c.seconds));
    EXPECT_EQ(relativetime(c.start, c.seconds), c.expected);
    EXPECT_EQ(secondsafter(c.start, c.expected), c.seconds) << "secondsafter undoes it";
  }
  EXPECT_EQ(secondsafter(dt(2024, 3, 1), dt(2024, 2, 28)), -2 * 86400) << "leap year";
  EXPECT_EQ(secondsafter(dt(2023, 3, 1, 0, 0, 1), dt(2023, 2, 28, 23, 59, 59)), -2);
}

TEST(NameAbbreviation, ParticlesInitialsAndCase) {
  struct Case {
    const char* name;
    bool lower;
    const char* expected;
  };
  const Case cases[] = {
      {"NOME DA PESSOA TESTE", true, "Nome da P. Teste"},
      {"NOME DA PESSOA TESTE", false, "NOME DA P. TESTE"},
      {"  maria  dos santos silva ", true, "Maria dos S. Silva"},
      {"José de Araújo", false, "José de Araújo"},
      {"ÉRICA ÁVILA", true, "Érica Ávila"},
      {"Ana", true, "Ana"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f_get_utc(c.name, c.lower), c.expected);
  }
  EXPECT_EQ(f_get_utc(), "-03:00");
}

}  // namespace
}  // namespace quorin
