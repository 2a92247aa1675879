// The exact decimal aggregates registered on every SQLite connection (see sqlite_functions.h).
#include "platform/db/sqlite_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/db/column_type.h"
#include "platform/runtime/decimal.h"

namespace platform::db {

namespace {

using rt::Decimal;

enum class Aggregate { Sum, Total, Avg };

// Lives in SQLite's aggregate context, which starts zeroed (every member is valid at zero) and
// is aligned for 8 bytes only: the 128-bit mantissa is kept as bytes.
struct SumState {
  unsigned char mantissa[sizeof(__int128)];  // the exact sum of the exact terms
  int scale;
  double binary_sum;         // every term added as a double, for the fallback
  std::int64_t count;        // terms that are not NULL
  std::int64_t non_integers; // terms that are not integers
  std::int64_t inexact;      // terms without an exact decimal (counted for the window inverse)
  bool overflow;             // the exact sum left Decimal's range; it stays in the fallback
};

struct Term {
  bool integer = false;
  std::optional<Decimal> exact;
  double binary = 0;
};

Term term_of_real(double d) {
  Term t;
  t.binary = d;
  const double m = std::fabs(d);
  if (std::isfinite(d) && (d == 0 || (m >= 1e-13 && m < 1e27))) t.exact = decimal_of_real(d);
  return t;
}

Term term_of(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      Term t;
      const std::int64_t i = sqlite3_value_int64(v);
      t.integer = true;
      t.exact = Decimal(i);
      t.binary = static_cast<double>(i);
      return t;
    }
    case SQLITE_FLOAT: return term_of_real(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      const std::string_view text(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
      if (auto d = parse_decimal_text(text)) {
        Term t;
        t.exact = *d;
        t.binary = d->to_double();
        t.integer = d->scale() == 0 && d->mantissa() <= INT64_MAX && d->mantissa() >= INT64_MIN;
        return t;
      }
      break;
    }
    default: break;
  }
  // Text that is no number and blobs: what SQLite's own sum makes of them.
  return term_of_real(sqlite3_value_double(v));
}

Decimal exact_sum(const SumState& s) {
  __int128 m = 0;
  std::memcpy(&m, s.mantissa, sizeof m);
  return Decimal::from_parts(m, s.scale);
}

void set_exact_sum(SumState& s, const Decimal& d) {
  const __int128 m = d.mantissa();
  std::memcpy(s.mantissa, &m, sizeof m);
  s.scale = d.scale();
}

void add(SumState& s, const Term& t, bool subtract) {
  const int sign = subtract ? -1 : 1;
  s.count += sign;
  if (!t.integer) s.non_integers += sign;
  s.binary_sum += subtract ? -t.binary : t.binary;
  if (!t.exact) {
    s.inexact += sign;
    return;
  }
  if (s.overflow) return;
  try {
    const Decimal sum = exact_sum(s);
    const Decimal next = subtract ? sum - *t.exact : sum + *t.exact;
    // Decimal rounds a result beyond 28 digits; a rounded sum is no longer exact.
    if (next.scale() < std::max(sum.scale(), t.exact->scale())) {
      s.overflow = true;
      return;
    }
    set_exact_sum(s, next);
  } catch (...) {
    s.overflow = true;
  }
}

void step(sqlite3_context* ctx, int, sqlite3_value** argv, bool subtract) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (s == nullptr) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  add(*s, term_of(argv[0]), subtract);
}

void step_add(sqlite3_context* ctx, int argc, sqlite3_value** argv) { step(ctx, argc, argv, false); }
void step_remove(sqlite3_context* ctx, int argc, sqlite3_value** argv) { step(ctx, argc, argv, true); }

void result(sqlite3_context* ctx) {
  const auto which = static_cast<Aggregate>(reinterpret_cast<std::intptr_t>(sqlite3_user_data(ctx)));
  // Asking for no bytes gives the context only if a step made it.
  const auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || s->count == 0) {
    if (which == Aggregate::Total) sqlite3_result_double(ctx, 0.0);
    else sqlite3_result_null(ctx);
    return;
  }
  if (s->overflow || s->inexact > 0) {
    const double r = which == Aggregate::Avg ? s->binary_sum / static_cast<double>(s->count) : s->binary_sum;
    sqlite3_result_double(ctx, r);
    return;
  }
  try {
    const Decimal sum = exact_sum(*s);
    switch (which) {
      case Aggregate::Sum:
        if (s->non_integers == 0 && sum.scale() == 0 && sum.mantissa() <= INT64_MAX &&
            sum.mantissa() >= INT64_MIN) {
          sqlite3_result_int64(ctx, static_cast<std::int64_t>(sum.mantissa()));
          return;
        }
        sqlite3_result_double(ctx, sum.to_double());
        return;
      case Aggregate::Total: sqlite3_result_double(ctx, sum.to_double()); return;
      case Aggregate::Avg:
        sqlite3_result_double(ctx, (sum / Decimal(s->count)).to_double());
        return;
    }
  } catch (...) {
    sqlite3_result_double(ctx, s->binary_sum);
  }
}

}  // namespace

bool register_sqlite_functions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Entry {
    const char* name;
    Aggregate which;
  };
  for (const Entry& e : {Entry{"sum", Aggregate::Sum}, Entry{"total", Aggregate::Total},
                         Entry{"avg", Aggregate::Avg}}) {
    void* which = reinterpret_cast<void*>(static_cast<std::intptr_t>(e.which));
    if (sqlite3_create_window_function(db, e.name, 1, flags, which, step_add, result, result,
                                       step_remove, nullptr) != SQLITE_OK)
      return false;
  }
  return true;
}

}  // namespace platform::db
