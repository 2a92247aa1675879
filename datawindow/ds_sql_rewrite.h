// The SQL rewriting of an nv_datastore at preview: conditions callers add at run time, text
// replacements, SQL Server hints, the identifying comment, the split of a UNION into parts
// retrieved one after the other, and the slow-query log (rls_emissao). The text edits keep the
// statement's "?" markers and their bound values together, so that an added condition or a
// split part is always sent with the values of its own markers. Not the outer-join rewrite itself
// (called here for retrievals) nor the audit capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datawindow/datastore_hooks.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"

namespace quorin {

// The rewriting fields of one DataStore. Callers set i_saddfrom, i_saddqueryone, i_bnolock,
// i_bonequerypertime directly; the others through the members of nv_datastore.
struct ds_sql_fields {
  std::string i_saddfrom, i_saddquery, i_saddqueryone, i_naddquerymain;
  std::vector<std::string> i_sreplace, i_sreplaceby;
  std::vector<std::int32_t> i_nqtde;
  bool i_bnolock = false;
  bool i_bonequerypertime = false;
  // The parts of a split statement (with "?" markers) and the values of each.
  std::vector<std::string> i_squeries;
  std::vector<std::vector<platform::rt::Value>> query_values;
  std::int32_t i_nquery = 0;
  bool i_bretrieveappend = false;
  std::string i_slastqueryexecuted, is_select;
  std::string comment;  // the identifying comment of the statement being sent
  std::optional<platform::rt::DateTime> i_tbase;
};

// One statement as the rewriting edits it: the text with each "?" marker outside quotes and
// comments turned into a token of its own, and the values in marker order. Edits move tokens
// with the text around them; decode gives back the text with "?" and the values in the order
// their tokens now stand.
struct marked_sql {
  std::string text;
  std::vector<platform::rt::Value> values;
  static marked_sql encode(const std::string& statement, const std::vector<platform::rt::Value>& values);
  std::pair<std::string, std::vector<platform::rt::Value>> decode() const;
};

// The rewriting steps, on the upper-case searches the DataStore's rewriting uses. Each added
// condition is wrapped in parentheses, and so is the original condition it is joined to, so an
// OR on either side cannot widen the other.
namespace sql_rewrite {
// Every WHERE (sub-queries and UNION parts included), at most 10.
std::string add_to_every_where(const std::string& s, const std::string& from, const std::string& condition);
// The main WHERE of each UNION part (the WHERE at the part's own parenthesis depth).
std::string add_to_main_where(const std::string& s, const std::string& from, const std::string& condition);
// The first WHERE only, without the FROM addition.
std::string add_to_first_where(const std::string& s, const std::string& condition);
// Each pair in order, at most count[k] times (exact case).
std::string replace_pairs(std::string s, const std::vector<std::string>& from, const std::vector<std::string>& to,
                          const std::vector<std::int32_t>& count);
// The SQL Server locking and join hints; `maxdop` the setting "MSS_MAXDOP".
std::string sqlserver_hints(std::string s, const std::string& maxdop);
// The parts of a UNION statement ("UNION ALL" and "UNION" at depth 0); one part without UNION.
std::vector<std::string> union_parts(const std::string& s);
// " /* dw: ... */" with comment markers, quotes and "?" taken out of every piece.
std::string identifying_comment(const std::string& object, const std::string& path, const std::string& services,
                                std::int32_t dwoid, const std::string& login, std::int32_t rlscod);
}  // namespace sql_rewrite

// The session-wide rewriting hook (installed by install_sql_rewriting).
class ds_sql_rewriting : public datastore_sql_rewriting {
 public:
  bool retrievestart(nv_datastore& ds) override;
  long sqlpreview(nv_datastore& ds, platform::dw::SqlPreview& preview) override;
  long sqlpreview_end(nv_datastore& ds, platform::dw::SqlPreview& preview) override;
  void retrieveend(nv_datastore& ds, long rowcount) override;
};

void install_sql_rewriting(platform::rt::Session& session);

}  // namespace quorin
