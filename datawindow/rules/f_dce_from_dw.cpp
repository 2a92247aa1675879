// f_dce_from_dw: rule markers expanded by the rules' values, tokens made SQL literals.
#include "datawindow/rules/f_dce_from_dw.h"

#include <cctype>

#include "base/date_time.h"
#include "base/request_context.h"
#include "base/u_nv_ini.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/rules/f_tratar_dce.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/format.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

bool starts_with_nocase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && rt::ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Section and key of "ini(section,key)": the texts between "(" and "," and between "," and ")",
// trimmed.
void section_and_key(const std::string& name, std::string& section, std::string& key) {
  const std::size_t open = name.find('(');
  const std::size_t comma = name.find(',', open == std::string::npos ? 0 : open);
  const std::size_t close = name.find(')', comma == std::string::npos ? 0 : comma);
  section.clear();
  key.clear();
  if (open == std::string::npos || comma == std::string::npos) return;
  section = rt::trim(name.substr(open + 1, comma - open - 1));
  key = rt::trim(name.substr(comma + 1, close == std::string::npos ? std::string::npos
                                                                   : close - comma - 1));
}

enum class Token { replaced, unresolved, unusable };

// The literal a column token stands for in row `row` of `ds`.
Token column_literal(rt::Session& session, nv_datastore& ds, const std::string& name,
                     std::int32_t row, std::string& out) {
  const std::string type = rt::ascii_upper(ds.describe(name + ".ColType")).substr(0, 4);
  rt::Value value;
  try {
    value = ds.getitem(row, name);
  } catch (const rt::RuntimeError&) {
    return Token::unresolved;
  }
  const bool text = type == "CHAR";
  const bool number = type == "NUMB" || type == "DECI" || type == "REAL" || type == "INT" ||
                      type == "LONG" || type == "ULON";
  const bool date = type == "DATE" || type == "TIME";
  if (!text && !number && !date) return Token::unusable;
  if (value.is_null()) {
    out = "null";
    return Token::replaced;
  }
  try {
    if (text) {
      out = dce_detail::quoted(value.to_string());
    } else if (number) {
      out = platform::dw::format_value(value.convert_to(rt::Kind::Decimal), "0");
    } else if (value.kind() == rt::Kind::Time) {
      out = f_datetime_to_string(session, rt::DateTime{rt::Date{1900, 1, 1}, value.as_time()});
    } else {
      out = f_datetime_to_string(session, value.convert_to(rt::Kind::DateTime).as_datetime());
    }
  } catch (const rt::RuntimeError&) {
    return Token::unusable;
  }
  return Token::replaced;
}

Token token_literal(rt::Session& session, nv_datastore* ds, const std::string& name,
                    std::int32_t row, std::string& out) {
  const std::string lowered = rt::ascii_lower(rt::trim(name));
  if (lowered == "login") {
    out = dce_detail::quoted(f_get_login(session));
    return Token::replaced;
  }
  const bool quoted_ini = starts_with_nocase(lowered, "ini(");
  if (quoted_ini || starts_with_nocase(lowered, "inin(")) {
    std::string section, key;
    section_and_key(name, section, key);
    if (section.empty() || key.empty()) {
      out = quoted_ini ? "'?'" : "-1";
      return Token::replaced;
    }
    u_nv_ini ini(session);
    const std::string value =
        ini.getstring(std::string(u_nv_ini::main_file), section, key, quoted_ini ? "" : "0");
    if (quoted_ini) {
      out = dce_detail::quoted(value);
    } else {
      // A number token stays a number: a setting that is no number counts as missing.
      out = rt::isnumber(value) ? rt::trim(value) : "0";
    }
    return Token::replaced;
  }
  if (!ds || lowered.empty()) return Token::unresolved;
  if (rt::ascii_lower(ds->describe(lowered + ".Name")) != lowered) return Token::unresolved;
  return column_literal(session, *ds, lowered, row, out);
}

}  // namespace

namespace dce_detail {

bool substitute_tokens(rt::Session& session, const std::string& query, nv_datastore* ds,
                       std::int32_t row, std::string& out, int& steps) {
  out.clear();
  std::size_t pos = 0;
  while (pos < query.size()) {
    const std::size_t colon = query.find(':', pos);
    if (colon == std::string::npos || ++steps > dce_token_search_limit) break;
    const std::size_t semicolon = query.find(';', colon + 1);
    const std::size_t next_colon = query.find(':', colon + 1);
    if (semicolon == std::string::npos || (next_colon != std::string::npos && next_colon < semicolon)) {
      // Not a token (a time literal such as 10:30): passed over.
      out.append(query, pos, colon + 1 - pos);
      pos = colon + 1;
      continue;
    }
    std::string literal;
    const Token t = token_literal(session, ds, query.substr(colon + 1, semicolon - colon - 1), row,
                                  literal);
    if (t == Token::unresolved) return false;
    if (t == Token::unusable) break;  // the rest stays as written
    out.append(query, pos, colon - pos);
    out += literal;
    pos = semicolon + 1;
  }
  out.append(query, pos, std::string::npos);
  return true;
}

}  // namespace dce_detail

std::string f_dce_from_dw(rt::Session& session, std::string p_stexto, nv_datastore* p_dwn,
                          std::int32_t p_nrn) {
  bool dropdown = false;
  if (p_stexto.rfind("@T ", 0) == 0) {
    p_stexto.erase(0, 2);
  } else if (p_stexto.rfind("@D ", 0) == 0) {
    p_stexto.erase(0, 2);
    dropdown = true;
  }
  const std::int32_t bound = p_dwn ? p_dwn->rowcount() : p_nrn;
  if (p_stexto.empty() || rt::ascii_upper(p_stexto).find("DCE-") == std::string::npos || p_nrn <= 0 ||
      p_nrn > bound)
    return p_stexto;

  db::Transaction& sqlca = db::sqlca(session);
  int steps = 0;
  for (int markers = 0; markers < dce_marker_limit; ++markers) {
    const std::size_t p = rt::ascii_upper(p_stexto).find("DCE-");
    if (p == std::string::npos) break;
    p_stexto.erase(p, 4);
    std::size_t digits = 0;
    while (p + digits < p_stexto.size() && std::isdigit(static_cast<unsigned char>(p_stexto[p + digits])))
      ++digits;
    if (digits == 0) continue;
    const std::string id_text = p_stexto.substr(p, digits);
    p_stexto.erase(p, digits);
    std::optional<rt::Decimal> id = rt::Decimal::parse(id_text);
    if (!id || digits > 9) continue;

    db::Row rule;
    sqlca.select_into("SELECT dce_query, dce_tipo, dce_formato FROM dce WHERE dce_id = ?",
                      {rt::Value::longlong(rt::Value::decimal(*id).to_int64())}, rule);
    if (sqlca.sqlcode != 0 || rule.size() < 3 || rule[0].is_null() || rule[0].to_string().empty())
      continue;
    std::string q;
    std::string value;
    if (!dce_detail::substitute_tokens(session, rule[0].to_string(), p_dwn, p_nrn, q, steps)) {
      value = "?";
    } else if (dropdown) {
      return q;
    } else {
      std::string why;
      const std::optional<rt::Value> first = dce_detail::fetch_first(sqlca, q, why);
      if (first) {
        value = dce_detail::show_value(*first, rule[1].to_string(), rule[2].to_string(), "0");
      } else if (!why.empty()) {
        platform::win::output_debug_string("f_dce_from_dw: a regra DCE-" + id_text +
                                           " falhou: " + why);
      }
    }
    if (!value.empty()) p_stexto.insert(p, value);
  }
  return p_stexto;
}

}  // namespace quorin
