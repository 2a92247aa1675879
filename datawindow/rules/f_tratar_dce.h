// Document field rules: f_tratar_dce evaluates one row of the rule table `dce` for a field of a
// document text (cash-desk receipts, insurer billing). It derives context values (order series
// and number, item, sample, receipt, dates) from the rule's document function code, puts them
// into the rule's SQL in place of its named placeholders as SQL literals, runs the query and
// formats the first value by the rule's type. Not the web data rules of the DataStore
// (data_rules.h), which read the same table by rule name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/transaction.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"
#include "util/date_helpers.h"

namespace quorin {

// The value of rule `p_ndceid` for the patient registration `p_npacreg`, the date-time
// `p_dtrcl`, the code text `p_ssmkcod` and the number `p_nhspnum`; "" when the rule is missing,
// its text becomes null, the query is refused or fails, or it gives no row. Never raises.
std::string f_tratar_dce(platform::rt::Session& session, std::int32_t p_ndceid,
                         std::optional<std::int32_t> p_npacreg,
                         std::optional<platform::rt::DateTime> p_dtrcl,
                         std::optional<std::string> p_ssmkcod,
                         std::optional<std::int32_t> p_nhspnum);

namespace dce_detail {
// A text as an SQL literal: between single quotes, every inner single quote doubled.
std::string quoted(std::string_view text);

// One placeholder of a rule text and what it stands for: a text, null (the whole rule text
// becomes null where it occurs) or, with `keep`, nothing (it stays as written).
struct Placeholder {
  std::string_view name;
  std::optional<std::string> value;
  bool keep = false;
};
// `text` with its placeholders replaced in one pass: at each position the first placeholder of
// `table` that matches (ASCII letter case ignored) is replaced, and the text inserted is never
// searched again, so a value that holds a placeholder name stays as it is. Null when a
// placeholder with a null value occurs.
std::optional<std::string> substitute(std::string_view text, std::span<const Placeholder> table);

// The date-time literal of the document rules in variant 'A', 'B' or 'C': Oracle's to_date
// form in all three; SAP DB with six digits of fraction in A and B and none in C; any other
// product 'yyyy-mm-dd hh:mm:ss.fff'.
std::string rule_date_literal(DbProduct product, const platform::rt::DateTime& value, char variant);

// The first column of the first row of `sql` run as a dynamic cursor on `sqlca`; nullopt when
// the text is no single read-only query, does not run or gives no row (the reason in `why`).
std::optional<platform::rt::Value> fetch_first(platform::db::Transaction& sqlca,
                                               const std::string& sql, std::string& why);
// A fetched value shown by a rule type: "D" a date-time under `format`, "N" a number (double)
// under `format`, "I" a number under `image_format`, anything else as text; "" for null or a
// value the type cannot show. Every "&#x0D;" becomes a CR.
std::string show_value(const platform::rt::Value& value, const std::string& type,
                       const std::string& format, const std::string& image_format);
}  // namespace dce_detail

}  // namespace quorin
