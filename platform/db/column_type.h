// Mapping of a product's column type name ("DECIMAL(18,4)", "varchar(40)", "timestamp") to the
// kind of runtime Value a fetch gives, with its size and scale. Used by the SQLite driver for the
// declared types and by the ODBC driver where the SQL type code leaves the choice open. Text
// forms of dates and decimals that drivers exchange with the database are here too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace platform::db {

struct ProductType {
  rt::Kind kind = rt::Kind::Any;
  std::int64_t size = 0;  // first number in parentheses (length or precision), 0 when none
  int scale = 0;          // second number in parentheses, 0 when none
};

// The kind for a declared type, by the words it contains, as SQLite's own affinity rules read
// them but finer: INT words give Long (BIGINT LongLong, SMALLINT/TINYINT Integer), DECIMAL and
// NUMERIC/MONEY Decimal, REAL/FLOAT/DOUBLE Double, DATETIME/TIMESTAMP DateTime, DATE Date, TIME
// Time, BOOL/BIT Boolean, CHAR/TEXT/CLOB String, BLOB/BINARY/BYTEA/IMAGE Blob. "" gives Any.
ProductType product_type(std::string_view declared);

// Text forms written to and read from the database.
std::string date_text(const rt::Date& d);          // "yyyy-mm-dd"
std::string time_text(const rt::Time& t);          // "hh:mm:ss.ffffff"
std::string datetime_text(const rt::DateTime& t);  // "yyyy-mm-dd hh:mm:ss.ffffff"

// Fast readers of the usual texts, falling back to Decimal::parse and DateTime::parse.
std::optional<rt::Decimal> parse_decimal_text(std::string_view text);
std::optional<rt::DateTime> parse_datetime_text(std::string_view text);

// Reads a text the database gave for a column of that kind into a Value of the kind; a text
// that does not fit gives the text itself as a String value rather than losing it.
rt::Value value_from_text(rt::Kind kind, std::string_view text, int scale);

// The decimal a database's REAL stands for: its 15 significant digits, as SQLite prints it.
// nullopt for infinities and NaN.
std::optional<rt::Decimal> decimal_of_real(double value);

// A decimal brought to at least `scale` places (1.5 with scale 4 -> 1.5000) so that a value
// read back shows the column's places whatever the database kept.
rt::Decimal with_scale(const rt::Decimal& d, int scale);

// with_scale(decimal_of_real(value), scale) without the text round trip, for the usual REAL of a
// decimal column: one that is exactly the double nearest to an integer of at most 15 digits
// over 10^scale. nullopt for any other value (zero included), which then takes the long way.
std::optional<rt::Decimal> decimal_of_real_at_scale(double value, int scale);

}  // namespace platform::db
