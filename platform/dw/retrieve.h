// Retrieval arguments and the binding of a DataWindow SELECT: the `:name` references of the
// statement become "?" markers bound to the typed argument values (a list argument becomes one
// marker per element), so no argument value ever becomes SQL text. The DataStore's Retrieve
// (retrieve.cpp) uses this; it is public so that other layers can bind a SELECT the same way.
// Not here: running the statement and filling the rows (DataStore::retrieve).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/model.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

namespace platform::dw {

// One retrieval argument: a single value, or the elements of a list argument (numberlist,
// stringlist ...). A runtime string array value counts as a list too.
struct RetrieveArg {
  std::vector<rt::Value> values;
  bool list = false;

  RetrieveArg(rt::Value v) : values{std::move(v)} {}  // NOLINT
  RetrieveArg(std::vector<rt::Value> elements)
      : values(std::move(elements)), list(true) {}                         // NOLINT
  RetrieveArg(const char* s) : values{rt::Value::string(s ? s : "")} {}    // NOLINT
  RetrieveArg(std::string s) : values{rt::Value::string(std::move(s))} {}  // NOLINT
  RetrieveArg(int v) : values{rt::Value::long_(v)} {}                      // NOLINT
  RetrieveArg(long v) : values{rt::Value::longlong(v)} {}                  // NOLINT
  RetrieveArg(double v) : values{rt::Value::double_(v)} {}                 // NOLINT
  RetrieveArg(rt::Decimal v) : values{rt::Value::decimal(v)} {}            // NOLINT
  RetrieveArg(rt::Date v) : values{rt::Value::date(v)} {}                  // NOLINT
  RetrieveArg(rt::Time v) : values{rt::Value::time(v)} {}                  // NOLINT
  RetrieveArg(rt::DateTime v) : values{rt::Value::datetime(v)} {}          // NOLINT
  RetrieveArg(std::nullptr_t) : values{rt::Value()} {}                     // NOLINT
};

// The most arguments a Retrieve takes.
inline constexpr std::size_t kMaxRetrieveArgs = 16;

// A statement with its "?" markers and the values bound to them, in order.
struct BoundSql {
  std::string sql;
  std::vector<rt::Value> params;
};

// The kind a declared argument type converts its values to ("number" Decimal, "string" String,
// "date" Date, "datetime" DateTime, "time" Time, and their "...list" forms; Any for other words),
// and whether the type is a list.
rt::Kind argument_kind(std::string_view type, bool* is_list = nullptr);

// Replaces every `:name` reference (outside quoted texts, quoted names and comments; `::` casts
// are left alone) that names a declared argument by "?" markers bound to that argument's value,
// converted to the declared type. Argument i of `args` belongs to declared argument i; a
// declared argument without a value is bound as null; a list argument gives one marker per
// element ("?, ?, ?"; an empty list one null, so `IN (:list)` matches nothing). nullopt with
// `error` for more values than declared arguments, a value that does not convert, or a reference
// that names no declared argument.
std::optional<BoundSql> bind_retrieve_arguments(std::string_view sql,
                                                const std::vector<Argument>& declared,
                                                const std::vector<RetrieveArg>& args,
                                                std::string& error);

// The statement of a stored-procedure source (`procedure="1 execute dbo.p;1 @a = :a, @b = 0"`,
// the leading number and the procedure group ";1" being optional): the ODBC call escape with the
// values in order, `{call dbo.p(:a, 0)}`, whose `:name` references bind_retrieve_arguments then
// binds. nullopt with `error` when the text is not "execute name [arguments]".
std::optional<std::string> procedure_call(std::string_view procedure, std::string& error);

}  // namespace platform::dw
