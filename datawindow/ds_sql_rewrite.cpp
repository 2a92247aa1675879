// The SQL rewriting of nv_datastore at preview, its members, and the slow-query log.
#include "datawindow/ds_sql_rewrite.h"

#include <algorithm>
#include <cctype>

#include "base/app_globals.h"
#include "base/request_context.h"
#include "base/date_time.h"
#include "base/u_nv_ini.h"
#include "datawindow/nv_datastore.h"
#include "base/build_profile.h"
#include "datawindow/outer_join/f_mssql_outer_join.h"
#include "platform/db/side_work.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "winsvc/machine_info.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

// A marker token: two control characters around the marker's index. Never part of SQL text.
constexpr char token_open = '\x01', token_close = '\x02';

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The next keyword `word` (upper case) in `u` at or after `from`, as a whole word; npos if none.
std::size_t find_word(const std::string& u, const std::string& word, std::size_t from) {
  for (std::size_t p = u.find(word, from); p != std::string::npos; p = u.find(word, p + 1)) {
    const bool left = p == 0 || !word_char(u[p - 1]);
    const bool right = p + word.size() >= u.size() || !word_char(u[p + word.size()]);
    if (left && right) return p;
  }
  return std::string::npos;
}

// Skips a quoted text or comment starting at i; answers the index of its last character, or i.
std::size_t skip_quoted(const std::string& s, std::size_t i) {
  const char c = s[i];
  if (c == '\'' || c == '"' || c == '`' || c == '[') {
    const char close = c == '[' ? ']' : c;
    for (++i; i < s.size(); ++i)
      if (s[i] == close) {
        if (close != ']' && i + 1 < s.size() && s[i + 1] == close) ++i;
        else return i;
      }
    return s.size() - 1;
  }
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    while (i + 1 < s.size() && s[i + 1] != '\n') ++i;
    return i;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
    const std::size_t end = s.find("*/", i + 2);
    return end == std::string::npos ? s.size() - 1 : end + 1;
  }
  return i;
}

// The parenthesis depth at each position (quoted texts keep the depth of their start).
std::vector<int> depths(const std::string& s) {
  std::vector<int> d(s.size() + 1, 0);
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t end = skip_quoted(s, i);
    if (end != i) {
      for (std::size_t k = i; k <= end; ++k) d[k] = depth;
      i = end;
      continue;
    }
    if (s[i] == '(') {
      d[i] = depth++;
      continue;
    }
    if (s[i] == ')') --depth;
    d[i] = depth;
  }
  d[s.size()] = depth;
  return d;
}

// Where the condition of the WHERE at `where` ends: a ")" closing its level, or one of the
// clauses that follow a WHERE at its level, or the end of the text.
std::size_t where_end(const std::string& s, std::size_t where) {
  const std::string u = upper(s);
  const auto d = depths(s);
  const int level = d[where];
  static constexpr const char* ends[] = {"GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "LIMIT", "OPTION"};
  for (std::size_t i = where + 5; i < s.size(); ++i) {
    if (d[i] < level) return i;
    if (d[i] != level || (i > 0 && word_char(u[i - 1])) || !word_char(u[i])) continue;
    for (const char* e : ends) {
      const std::string w = e;
      if (u.compare(i, w.size(), w) == 0 && (i + w.size() >= u.size() || !word_char(u[i + w.size()]))) return i;
    }
  }
  return s.size();
}

// Puts `from` + " WHERE (" condition ") AND (" original ")" in place of the WHERE at `where`;
// answers where the original condition now starts.
std::size_t wrap_where(std::string& s, std::size_t where, const std::string& from, const std::string& condition) {
  const std::size_t end = where_end(s, where);
  const std::string original = s.substr(where + 5, end - (where + 5));
  const std::string head = from + " WHERE (" + condition + ") AND (";
  s.replace(where, end - where, head + original + ") ");
  return where + head.size();
}

std::string clean_piece(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i], n = i + 1 < s.size() ? s[i + 1] : '\0';
    if ((c == '/' && n == '*') || (c == '*' && n == '/') || (c == '-' && n == '-')) {
      ++i;
      continue;
    }
    if (c == '?' || c == '\'' || c == '"' || c == token_open || c == token_close || c == '\n' || c == '\r') continue;
    out += c;
  }
  return out;
}

}  // namespace

// ---- markers ----------------------------------------------------------------------------

marked_sql marked_sql::encode(const std::string& statement, const std::vector<rt::Value>& values) {
  marked_sql m;
  m.values = values;
  std::size_t n = 0;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const std::size_t end = skip_quoted(statement, i);
    if (end != i) {
      m.text.append(statement, i, end - i + 1);
      i = end;
    } else if (statement[i] == '?') {
      m.text += token_open + std::to_string(n++) + token_close;
    } else {
      m.text += statement[i];
    }
  }
  return m;
}

std::pair<std::string, std::vector<rt::Value>> marked_sql::decode() const {
  std::string out;
  std::vector<rt::Value> vals;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != token_open) {
      out += text[i];
      continue;
    }
    const std::size_t close = text.find(token_close, i);
    const std::size_t index = std::stoul(text.substr(i + 1, close - i - 1));
    out += '?';
    vals.push_back(index < values.size() ? values[index] : rt::Value());
    i = close;
  }
  return {out, vals};
}

// ---- the steps --------------------------------------------------------------------------

namespace sql_rewrite {

std::string add_to_every_where(const std::string& s0, const std::string& from, const std::string& condition) {
  std::string s = s0;
  std::size_t p = find_word(upper(s), "WHERE", 0);
  for (int n = 0; p != std::string::npos && n < 10; ++n) {
    const std::size_t next = wrap_where(s, p, from, condition);
    p = find_word(upper(s), "WHERE", next);
  }
  return s;
}

std::string add_to_main_where(const std::string& s0, const std::string& from, const std::string& condition) {
  std::string s = s0;
  // Part by part: the first WHERE at the part's own depth (that of its SELECT).
  std::size_t part = 0;
  while (true) {
    const std::string u = upper(s);
    const auto d = depths(s);
    const std::size_t select = find_word(u, "SELECT", part);
    if (select == std::string::npos) break;
    const int level = d[select];
    std::size_t union_at = std::string::npos, where = std::string::npos;
    for (std::size_t p = find_word(u, "WHERE", select); p != std::string::npos; p = find_word(u, "WHERE", p + 1)) {
      if (d[p] < level) break;
      if (d[p] == level) {
        where = p;
        break;
      }
    }
    for (std::size_t p = find_word(u, "UNION", select); p != std::string::npos; p = find_word(u, "UNION", p + 1))
      if (d[p] == level) {
        union_at = p;
        break;
      }
    if (where != std::string::npos && (union_at == std::string::npos || where < union_at)) {
      wrap_where(s, where, from, condition);
      if (union_at != std::string::npos) {
        const std::string u2 = upper(s);
        const auto d2 = depths(s);
        union_at = std::string::npos;
        for (std::size_t p = find_word(u2, "UNION", where); p != std::string::npos; p = find_word(u2, "UNION", p + 1))
          if (d2[p] == level) {
            union_at = p;
            break;
          }
      }
    }
    if (union_at == std::string::npos) break;
    part = union_at + 5;
  }
  return s;
}

std::string add_to_first_where(const std::string& s0, const std::string& condition) {
  std::string s = s0;
  const std::size_t p = find_word(upper(s), "WHERE", 0);
  if (p != std::string::npos) wrap_where(s, p, "", condition);
  return s;
}

std::string replace_pairs(std::string s, const std::vector<std::string>& from, const std::vector<std::string>& to,
                          const std::vector<std::int32_t>& count) {
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (from[k].empty()) continue;
    const std::string by = k < to.size() ? to[k] : std::string();
    const std::int32_t times = k < count.size() ? count[k] : 0;
    std::size_t at = 0;
    for (std::int32_t n = 0; n < times; ++n) {
      const std::size_t p = s.find(from[k], at);
      if (p == std::string::npos) break;
      s.replace(p, from[k].size(), by);
      at = p + by.size();
    }
  }
  return s;
}

std::string sqlserver_hints(std::string s, const std::string& maxdop) {
  if (upper(s).find("(NOLOCK)") != std::string::npos) return s;
  if (maxdop == "S") s += " OPTION ( LOOP JOIN, MAXDOP 1 ) ";
  else if (maxdop != "N") s += " OPTION ( LOOP JOIN ) ";
  std::size_t next_from = 0;
  for (int c = 0; c < 100;) {
    std::string u = upper(s);
    const std::size_t f = find_word(u, "FROM", next_from);
    if (f == std::string::npos) break;
    next_from = f + 4;
    std::size_t w = find_word(u, "WHERE", f);
    const std::size_t sel = find_word(u, "SELECT", f + 1);
    if (w == std::string::npos || (sel != std::string::npos && sel < w)) continue;
    // The last table of a plain list.
    const std::string before10 = s.substr(w >= 10 ? w - 10 : 0, std::min<std::size_t>(w, 10));
    const std::string before20 = s.substr(w >= 20 ? w - 20 : 0, std::min<std::size_t>(w, 20));
    if (before10.find(')') == std::string::npos && before20.find('=') == std::string::npos) {
      s.replace(w, 5, " WITH (NOLOCK) WHERE ");
      u = upper(s);
      w = find_word(u, "WHERE", f);
    }
    ++c;
    // Commas after a plain table name.
    std::size_t at = f;
    for (int n = 0; n < 30; ++n) {
      const std::size_t comma = s.find(',', at);
      w = find_word(upper(s), "WHERE", f);
      if (comma == std::string::npos || comma > w) break;
      const bool after_paren = comma > 0 && s[comma - 1] == ')';
      const bool after_nolock = comma >= 6 && upper(s.substr(comma - 6, 6)) == "NOLOCK";
      const bool short_name = comma >= 4 && s[comma - 4] == ' ';
      if (after_paren || after_nolock || !short_name) {
        at = comma + 1;
        continue;
      }
      s.replace(comma, 1, " WITH (NOLOCK), ");
      at = comma + 16;
    }
    // The first table of a join chain.
    u = upper(s);
    w = find_word(u, "WHERE", f);
    std::size_t join = std::string::npos;
    for (const char* kw : {"LEFT OUTER JOIN", "RIGHT OUTER JOIN", "INNER JOIN"}) {
      const std::size_t j = u.find(kw, f);
      if (j != std::string::npos && j < w && (join == std::string::npos || j < join)) join = j;
    }
    if (join != std::string::npos) s.insert(join, " WITH (NOLOCK) ");
    ++c;
    // Every joined table.
    at = f;
    for (int n = 0; n < 30; ++n) {
      const std::size_t on = s.find(" ON ", at);
      w = find_word(upper(s), "WHERE", f);
      if (on == std::string::npos || on > w) break;
      const bool after_paren = on > 0 && s[on - 1] == ')';
      const bool after_nolock = on >= 6 && upper(s.substr(on - 6, 6)) == "NOLOCK";
      if (after_paren || after_nolock) {
        at = on + 1;
        continue;
      }
      s.insert(on, " WITH (NOLOCK) ");
      at = on + 18;
    }
  }
  return s;
}

std::vector<std::string> union_parts(const std::string& s) {
  std::vector<std::string> parts;
  const std::string u = upper(s);
  const auto d = depths(s);
  std::size_t start = 0;
  for (std::size_t p = find_word(u, "UNION", 0); p != std::string::npos; p = find_word(u, "UNION", p + 1)) {
    if (d[p] != 0) continue;
    parts.push_back(s.substr(start, p - start));
    std::size_t after = p + 5;
    std::size_t k = after;
    while (k < u.size() && std::isspace(static_cast<unsigned char>(u[k]))) ++k;
    if (u.compare(k, 3, "ALL") == 0 && (k + 3 >= u.size() || !word_char(u[k + 3]))) after = k + 3;
    start = after;
  }
  parts.push_back(s.substr(start));
  return parts;
}

std::string identifying_comment(const std::string& object, const std::string& path, const std::string& services,
                                std::int32_t dwoid, const std::string& login, std::int32_t rlscod) {
  return " /* dw: " + clean_piece(object) + ", pagina: " + clean_piece(path) + ", uservs: " + clean_piece(services) +
         ", dwo: " + std::to_string(dwoid) + ", login: " + clean_piece(login) + ", rls_cod: " + std::to_string(rlscod) +
         " */";
}

}  // namespace sql_rewrite

// ---- the hook -----------------------------------------------------------------------------

bool ds_sql_rewriting::retrievestart(nv_datastore& ds) {
  auto& f = ds.sql_fields();
  if (ds.has_session()) f.i_tbase = ds.session().clock().now();
  return f.i_bretrieveappend;
}

long ds_sql_rewriting::sqlpreview(nv_datastore& ds, dw::SqlPreview& preview) {
  auto& f = ds.sql_fields();
  marked_sql m = marked_sql::encode(preview.statement, *preview.params);
  const std::string t = m.text;
  std::string& s = m.text;
  // The additions, replacements and hints narrow retrievals only; an update is sent as made.
  if (preview.request == dw::SqlRequest::Retrieve) {
    if (!f.i_saddquery.empty()) s = sql_rewrite::add_to_every_where(s, f.i_saddfrom, f.i_saddquery);
    if (!f.i_naddquerymain.empty()) s = sql_rewrite::add_to_main_where(s, f.i_saddfrom, f.i_naddquerymain);
    if (!f.i_saddqueryone.empty()) s = sql_rewrite::add_to_first_where(s, f.i_saddqueryone);
    if (!f.i_sreplace.empty()) s = sql_rewrite::replace_pairs(s, f.i_sreplace, f.i_sreplaceby, f.i_nqtde);
    if (f.i_bnolock && ds.has_session() && db_product(ds.session()) == DbProduct::mssql)
      s = sql_rewrite::sqlserver_hints(s, upper(f_get_ini(ds.session()).getstring("QUORIN", "MSS_MAXDOP", "S")));
  }
  if (!f.i_sreplace.empty()) {
    f.i_sreplace.clear();
    f.i_sreplaceby.clear();
    f.i_nqtde.clear();
  }
  std::string path, login;
  if (ds.has_session()) {
    path = f_get_request_path_info(ds.session());
    login = f_get_login(ds.session());
  }
  f.comment = sql_rewrite::identifying_comment(ds.dataobject(), path, ds.getserviceclassesnames(), ds.i_ndwoid, login,
                                               ds.i_nrlscod);
  // Old-style outer joins of a retrieval become ANSI joins (SQL Server only; the markers travel
  // with the conditions they stand in).
  if (preview.request == dw::SqlRequest::Retrieve && ds.has_session() && build_profile(ds.session()).outer_join_rewrite)
    s = f_mssql_outer_join(ds.session(), s);
  if (s != t) f.i_saddquery.clear();
  auto [text, values] = m.decode();
  f.i_slastqueryexecuted = text;
  preview.statement = text + f.comment;
  preview.new_params = std::move(values);
  preview.params = &*preview.new_params;
  return 0;
}

long ds_sql_rewriting::sqlpreview_end(nv_datastore& ds, dw::SqlPreview& preview) {
  auto& f = ds.sql_fields();
  std::string s = preview.statement;
  if (!f.comment.empty() && s.size() >= f.comment.size() && s.compare(s.size() - f.comment.size(), f.comment.size(), f.comment) == 0)
    s.resize(s.size() - f.comment.size());
  f.is_select = s;
  if (!f.i_bonequerypertime || preview.request != dw::SqlRequest::Retrieve) return 0;
  if (f.i_squeries.empty() || f.i_nquery == static_cast<std::int32_t>(f.i_squeries.size())) {
    f.i_bretrieveappend = false;
    f.i_squeries.clear();
    f.query_values.clear();
    const marked_sql m = marked_sql::encode(s, *preview.params);
    for (const auto& part : sql_rewrite::union_parts(m.text)) {
      marked_sql piece{part, m.values};
      auto [text, values] = piece.decode();
      f.i_squeries.push_back(text);
      f.query_values.push_back(std::move(values));
    }
    f.i_nquery = 0;
  }
  ++f.i_nquery;
  const std::size_t k = static_cast<std::size_t>(f.i_nquery - 1);
  preview.statement = f.i_squeries[k] + f.comment;
  preview.new_params = f.query_values[k];
  preview.params = &*preview.new_params;
  if (f.i_nquery == static_cast<std::int32_t>(f.i_squeries.size())) {
    f.i_bretrieveappend = false;
    f.i_squeries.clear();
    f.query_values.clear();
  } else {
    f.i_bretrieveappend = true;
  }
  return 0;
}

void ds_sql_rewriting::retrieveend(nv_datastore& ds, long /*rowcount*/) { ds.uof_registra_rls_emissao(); }

std::shared_ptr<datastore_sql_rewriting> make_sql_rewriting() { return std::make_shared<ds_sql_rewriting>(); }

void install_sql_rewriting(rt::Session& session) { hooks_of(session).rewriting = make_sql_rewriting(); }

// ---- the DataStore's members --------------------------------------------------------------

void nv_datastore::uof_add_query(const std::string& p_sclausula) {
  auto& q = sql_.i_saddquery;
  q = q.empty() ? p_sclausula : q + " AND " + p_sclausula;
}

void nv_datastore::uof_add_query_main(const std::string& p_sclausula) {
  auto& q = sql_.i_naddquerymain;
  q = q.empty() ? p_sclausula : q + " AND " + p_sclausula;
}

void nv_datastore::uof_replace(const std::string& p_sorigem, const std::string& p_sdestino, std::int32_t p_nqtde) {
  sql_.i_sreplace.push_back(p_sorigem);
  sql_.i_sreplaceby.push_back(p_sdestino);
  sql_.i_nqtde.push_back(p_nqtde);
}

void nv_datastore::uof_registra_rls_emissao() {
  if (!has_session() || !sql_.i_tbase) return;
  auto& s = session();
  const rt::DateTime start = *sql_.i_tbase, end = s.clock().now();
  const auto micros = [](const rt::DateTime& d) {
    return d.date.day_number() * 86400000000LL + d.time.microseconds_of_day();
  };
  const double seconds = static_cast<double>(micros(end) - micros(start)) / 1e6;
  if (seconds <= 10) return;
  std::string title = dataobject();
  if (title.find_first_not_of(' ') == std::string::npos) title = i_srlstitulo;
  if (title.find_first_not_of(' ') == std::string::npos) title = "-";
  const std::string& query = sql_.i_slastqueryexecuted;
  auto& t = platform::db::sqlca(s);
  rt::Value full = rt::Value::null(rt::Kind::Blob);
  if (query.size() > 2000 && f_usar_blob(s, "S", static_cast<std::int64_t>(query.size())))
    full = rt::Value::blob(f_convert_blob(s, query));
  const auto sessao = f_get_sessao(s);
  const auto machine = f_get_computer_name(s);
  // On a side unit of work: the log row never commits nor waits for the page's work.
  platform::db::SideWork side(t);
  const auto r = side.write(
      "INSERT INTO rls_emissao (rls_e_usr_login, rls_e_eqp_nome, rls_e_apl_nome, rls_e_versao, rls_e_query,"
      " rls_e_dthr_ini, rls_e_dthr_fim, rls_e_rls_titulo, rls_e_tempo_segs, rls_e_rls_cod, rls_e_gr_ses_id,"
      " rls_e_query_full) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {rt::Value::string(f_get_login(s)), machine ? rt::Value::string(*machine) : rt::Value::null(rt::Kind::String),
       rt::Value::string(f_is_orvex(s) ? "ORVEX" : "TELLAVO"), rt::Value::string(f_get_versao(s)),
       rt::Value::string(query.substr(0, 2000)), rt::Value::datetime(start), rt::Value::datetime(end),
       rt::Value::string(title), rt::Value::long_(static_cast<std::int32_t>(seconds)),
       rt::Value::string(std::to_string(i_nrlscod)),
       sessao ? rt::Value::long_(*sessao) : rt::Value::null(rt::Kind::Long), full});
  if (r.sqlcode != 0) throw rt::RuntimeError("Erro no registro de emissão de query." + std::string("\n") + r.sqlerrtext);
}

}  // namespace quorin
