// The ledger's shared helpers (ledger_sql.h).
#include "cashdesk/ledger_sql.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin::ledger {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

// The ledger's read statements of a session, each prepared once and reused (a cursor keeps its
// statement; one that its connection closed is prepared again when it opens).
struct LedgerCursors {
  std::unordered_map<std::string, db::Cursor> cursors;
};

}  // namespace

Rows query_one(rt::Session& session, std::string_view sql, const db::Params& params, db::Row& row) {
  db::Transaction& t = db::sqlca(session);
  auto& cursors = session.state<LedgerCursors>().cursors;
  auto it = cursors.find(std::string(sql));
  if (it == cursors.end()) it = cursors.emplace(std::string(sql), t.declare_cursor(sql)).first;
  db::Cursor& c = it->second;
  t.open(c, params);
  if (t.sqlcode < 0) return Rows::error;
  int n = 0;
  db::Row r;
  while (n < 2 && t.fetch(c, r)) {
    if (n == 0) row = r;
    ++n;
  }
  const bool failed = t.sqlcode < 0;
  if (failed) {
    // Keep the failure's texts for the caller's message; closing must not replace them.
    const long code = t.sqlcode, dbcode = t.sqldbcode;
    const std::string text = t.sqlerrtext;
    t.close(c);
    t.sqlcode = code, t.sqldbcode = dbcode, t.sqlerrtext = text;
    return Rows::error;
  }
  t.close(c);
  return n == 0 ? Rows::none : n == 1 ? Rows::one : Rows::several;
}

std::optional<rt::Decimal> movement(rt::Session& session, const std::string& where, const db::Params& params) {
  db::Row row;
  const Rows r = query_one(session, "SELECT SUM(mcc_cre), SUM(mcc_deb) FROM mcc WHERE " + where, params, row);
  if (r == Rows::error) return std::nullopt;
  if (r == Rows::none) return rt::Decimal();
  return opt_dec(row[0]).value_or(rt::Decimal()) - opt_dec(row[1]).value_or(rt::Decimal());
}

std::optional<std::string> opt_str(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}
std::optional<std::int32_t> opt_long(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return static_cast<std::int32_t>(v.to_int64());
}
std::optional<rt::Decimal> opt_dec(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.to_decimal();
}
std::optional<rt::DateTime> opt_dt(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  return v.convert_to(rt::Kind::DateTime).as_datetime();
}

rt::Value str_value(const std::optional<std::string>& s, bool blank_is_null) {
  if (!s || (blank_is_null && rt::trim(*s).empty())) return rt::Value::null(rt::Kind::String);
  return rt::Value::string(*s);
}
rt::Value long_value(std::optional<std::int32_t> n) {
  return n ? rt::Value::long_(*n) : rt::Value::null(rt::Kind::Long);
}
rt::Value nonzero(std::int32_t n) { return n == 0 ? rt::Value::null(rt::Kind::Long) : rt::Value::long_(n); }
std::optional<std::string> blank_to_null(const std::optional<std::string>& s) {
  if (!s || rt::trim(*s).empty()) return std::nullopt;
  return s;
}
std::optional<std::int32_t> parse_long(const std::string& text) {
  const std::string t = rt::trim(text);
  if (t.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const long v = std::stol(t, &used);
    if (used != t.size()) return std::nullopt;
    return static_cast<std::int32_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

rt::DateTime epoch() { return rt::DateTime{rt::Date{1900, 1, 1}, rt::Time{}}; }

std::string dmy(const rt::DateTime& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", d.date.day, d.date.month, d.date.year, d.time.hour,
                d.time.minute);
  return buf;
}
std::string hms(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.time.hour, d.time.minute, d.time.second);
  return buf;
}
std::string amount_text(const rt::Decimal& d) {
  const rt::Decimal r = d.round(2);
  const bool neg = r.is_negative();
  const std::int64_t cents = ((neg ? -r : r) * rt::Decimal(100)).to_int64();
  const std::string digits = std::to_string(cents / 100) + "," + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
  return neg ? "-" + digits : digits;
}

}  // namespace quorin::ledger
