// SQL functions of ours that the SQLite driver registers on every connection it opens. SQLite
// keeps a DECIMAL value as an INTEGER or a REAL, and its own sum() adds REALs in binary floating
// point, so ten thousand amounts of 0.10 sum to 1000.000000000158. Here sum(), total() and avg()
// are replaced by exact decimal aggregates: each term is taken as the decimal it stands for (an
// integer as it is, a REAL by its 15 significant digits, which is the amount that was stored,
// decimal text exactly) and added with the runtime's Decimal. Results:
//   sum    NULL without terms; an INTEGER when every term is an integer; otherwise a REAL, the
//          exact sum correctly rounded (so a sum of at most 15 significant digits reads back
//          exact: up to 9,999,999,999,999.99 at two places);
//   total  the same as a REAL, 0.0 without terms;
//   avg    the exact sum divided by the count (28 digits), as a REAL.
// A term with no exact decimal of at most 28 places (infinities, magnitudes below 1e-13 or from
// 1e27 on) or a sum beyond 28 digits makes that aggregate fall back to the plain binary sum, as
// SQLite's own. All three work as window functions too.
//
// Not for other products: their DECIMAL columns and SUM are exact already. Nor for SQLite
// opened by other programs (SQLite's ODBC driver, the sqlite3 shell): there sum() is SQLite's.
#pragma once

struct sqlite3;

namespace platform::db {

// Registers the functions on `db`; false when SQLite refuses one (the text is in sqlite3_errmsg).
bool register_sqlite_functions(sqlite3* db);

}  // namespace platform::db
