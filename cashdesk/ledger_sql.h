// Small helpers the ledger object's files share: one-row reads through the session's sqlca,
// value conversions between optional C++ values and runtime values, and the ledger's date and
// amount texts. Internal to the ledger; not a general SQL layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/transaction.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/session.h"

namespace quorin::ledger {

// "99999": the unspecified account or class, and the account of the general closing.
inline constexpr const char* general_account = "99999";
// The ledger's error file.
inline constexpr std::string_view error_file = "\\QUORIN\\ERROLOG.TXT";

enum class Rows { none, one, several, error };
// Runs `sql` and keeps its first row in `row`: how many rows it gave (at most two are read).
Rows query_one(platform::rt::Session& session, std::string_view sql, const platform::db::Params& params,
               platform::db::Row& row);
// The exact credits minus debits of `where` (a condition on mcc), 0 over no rows; nullopt on a
// database error.
std::optional<platform::rt::Decimal> movement(platform::rt::Session& session, const std::string& where,
                                              const platform::db::Params& params);

std::optional<std::string> opt_str(const platform::rt::Value& v);
std::optional<std::int32_t> opt_long(const platform::rt::Value& v);
std::optional<platform::rt::Decimal> opt_dec(const platform::rt::Value& v);
std::optional<platform::rt::DateTime> opt_dt(const platform::rt::Value& v);

// A text argument as a value: null for null, and for blank texts when `blank_is_null`.
platform::rt::Value str_value(const std::optional<std::string>& s, bool blank_is_null);
platform::rt::Value long_value(std::optional<std::int32_t> n);
platform::rt::Value nonzero(std::int32_t n);  // 0 is null
std::optional<std::string> blank_to_null(const std::optional<std::string>& s);
std::optional<std::int32_t> parse_long(const std::string& text);

// 1900-01-01 00:00:00, the moment that stands for "none".
platform::rt::DateTime epoch();
// "dd/mm/yyyy hh:mm", "hh:mm:ss", "######0,00".
std::string dmy(const platform::rt::DateTime& d);
std::string hms(const platform::rt::DateTime& d);
std::string amount_text(const platform::rt::Decimal& d);

}  // namespace quorin::ledger
