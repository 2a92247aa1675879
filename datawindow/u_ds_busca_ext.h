// u_ds_busca_ext: the search DataStore of the billing objects. An nv_datastore whose statement
// preview is its own and simpler: text replacement pairs (first occurrence each), a condition for
// every WHERE (with extra FROM items) that stays for every later retrieval, and, with the
// settings-table switch QUORIN/FORCEIDX, forced indexes on the billing tables. Database errors are
// answered and nothing is recorded. Not the nv_datastore rewriting (ds_sql_rewrite.h), which it
// replaces whole: no hooks, service classes, comment, outer-join rewrite or split.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datawindow/nv_datastore.h"

namespace quorin {

class u_ds_busca_ext : public nv_datastore {
  QUORIN_DECLARE_CLASS(u_ds_busca_ext)

 public:
  void constructor() override;

  bool i_bnotafiscal = true;
  bool i_bforceindex = false;  // kept for callers; nothing reads it
  std::vector<std::string> i_ssubst_origem, i_ssubst_destino;

  // The condition for every WHERE ("AND" to one already set), kept for every later statement.
  void uof_add_query(const std::string& p_sclausula);
  // ", " + the table, in front of each WHERE that receives the condition.
  void uof_add_from(const std::string& p_stabela);
  void uof_reset_query();
  // A pair: the first occurrence of p_sorigem (exact case) becomes p_sdestino.
  void uof_substituir(const std::string& p_sorigem, const std::string& p_sdestino);

  // The rewrite of one statement text (markers kept where they stand): the pairs, the condition,
  // the forced indexes when `force_index`.
  std::string rewrite(const std::string& statement, bool force_index);

 protected:
  std::optional<long> own_sqlpreview(platform::dw::SqlPreview& preview) override;
  std::optional<long> own_dberror(const platform::dw::DbErrorInfo& error) override;
};

}  // namespace quorin
