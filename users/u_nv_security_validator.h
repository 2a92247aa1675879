// u_nv_security_validator: removes a fixed list of SQL fragments from a text; the parameter bag
// passes the values it takes under a key through it when its cleaning switch is on. A blunt
// filter of known fragments, not a defence of its own: values that reach SQL are bound, or made
// literals of the product, by the database layer. Not the request filter (f_tratar_requisicao.h).
#pragma once

#include <string>
#include <vector>

namespace quorin {

class u_nv_security_validator {
 public:
  // The fragments, in the order they are removed; blanks are part of them. Public: callers may
  // change the list of their own validator.
  std::vector<std::string> sql_injection_array = {
      "SELECT * ",    "SELECT ", "SELECT * FROM", "WHERE",    "* FROM", "UNION ALL",
      "UNION SELECT", "+CHAR(",  "+ CHAR(",       "+ CHAR (", "DROP ",  "SYS.",
      "_TABLES",      "_TAB_COLUMNS", "OBJECTS",  "DELETE ",  "TABLE_"};

  // For each fragment in list order, when the text holds it (letter case as written), every
  // occurrence is removed in one pass: a fragment that a removal brings together is not looked
  // for again, and an earlier fragment is not tried again after a later one's removal. Each
  // fragment removed writes one debug line naming the fragment, never the text, which is
  // request data. An empty fragment removes nothing.
  void uof_sanitize_sql(std::string& p_sargument) const;
};

}  // namespace quorin
