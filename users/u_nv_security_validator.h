// u_nv_security_validator: removes a fixed list of SQL fragments from a text, for the values the
// parameter bag takes from requests when its cleaning is on. A blunt filter of known fragments,
// not a defence of its own: values that reach SQL are bound or made literals by the database
// layer. Not the request filter (f_tratar_requisicao.h).
#pragma once

#include <string>
#include <vector>

namespace quorin {

class u_nv_security_validator {
 public:
  // The fragments, in the order they are removed; blanks are part of them.
  std::vector<std::string> sql_injection_array = {
      "SELECT * ", "SELECT ", "SELECT * FROM", "WHERE",   "* FROM",       "UNION ALL",
      "UNION SELECT", "+CHAR(", "+ CHAR(",     "+ CHAR (", "DROP ",        "SYS.",
      "_TABLES",   "_TAB_COLUMNS", "OBJECTS",  "DELETE ", "TABLE_"};

  // For each fragment in order, when the text holds it (letter case as written), every
  // occurrence is removed, once: a fragment that a later removal brings together is not looked
  // for again. Each removal writes a debug line naming the fragment; the text itself is never
  // written, since it is request data.
  void uof_sanitize_sql(std::string& p_sargument) const;
};

}  // namespace quorin
