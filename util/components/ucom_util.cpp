// The utility component's members. The message boxes are the component base's html_box, so a
// box of ucom_util and a message of uof_get_msg render the same way (the text escaped for HTML).
// SQL is only ever built from checked identifiers; values are bound.
#include "util/components/ucom_util.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "base/app_globals.h"
#include "base/build_profile.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "users/f_acess_control_sem_msg.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using T = ucom_util;

QUORIN_CLASS(ucom_util, uo_webgen) {
  c.property("i_sgcccod", &T::i_sgcccod);
  c.property("i_ssplit", &T::i_ssplit);
  c.function("getcurrentthreadid", &T::getcurrentthreadid, {});
  c.function("uof_getsqlerrtext", &T::uof_getsqlerrtext, {});
  c.function("uof_get_server_datetime", &T::uof_get_server_datetime, {});
  c.function("uof_get_server_date", &T::uof_get_server_date, {});
  c.function("uof_msg_sucesso", &T::uof_msg_sucesso, {"p_smsg"});
  c.function("uof_msg_erro", &T::uof_msg_erro, {"p_smsg"});
  c.function("uof_msg_aviso", &T::uof_msg_aviso, {"p_smsg"});
  c.function("uof_get_empresa", &T::uof_get_empresa, {});
  c.function("uof_busca_ini", &T::uof_busca_ini, {"p_singcod", "p_sinicod"});
  c.function("uof_busca_dupla_ini", &T::uof_busca_dupla_ini,
             {"p_singcod", "p_sinicod", "p_squorinini_sec", "p_squorinini_key", "p_sdefault"});
  c.function("uof_getsqlnrows", &T::uof_getsqlnrows, {});
  c.function("uof_monta_arg_dw_format", &T::uof_monta_arg_dw_format, {"p_sargs", "p_sargvalue"});
  c.function("uof_monta_selfarg_dw_format", &T::uof_monta_selfarg_dw_format,
             {"p_sselflink", "p_sargname", "p_sargvalue"});
  c.function("uof_get_db_vals", &T::uof_get_db_vals,
             {"p_stablepkname", "p_stablepkvalue", "p_stablecolumns", "p_stablename"});
  c.function("uof_array_to_string", &T::uof_array_to_string, {"p_sarray", "p_ssplit"});
  c.function("uof_is_str_null", &T::uof_is_str_null, {"p_var"});
  c.function("uof_is_number_null", &T::uof_is_number_null, {"p_nvar"});
  c.function("uof_msg_info", &T::uof_msg_info, {"p_smsg"});
  c.function("uof_monta_link_url_format", &T::uof_monta_link_url_format, {"as_link", "as_argsname", "as_argsvalue"});
  c.function("uof_urlargs_to_dwargs", &T::uof_urlargs_to_dwargs, {"as_urlargs"});
  c.function("uof_query", &T::uof_query, {"as_query"});
  c.function("uof_access_control", &T::uof_access_control, {"p_login", "p_fnccod"});
  c.function("uof_contador", &T::uof_contador, {"p_stable", "p_nserie"});
  c.function("uof_definir_empresa", &T::uof_definir_empresa, {"p_slogin"});
  c.function("uof_get_database", &T::uof_get_database, {});
  c.function("uof_profilestring", &T::uof_profilestring, {"p_sfilename", "p_ssection", "p_skey", "p_sdefault"});
  c.function("uof_get_versao_com", &T::uof_get_versao_com, {});
  c.function("uof_valid_versao_com_plus", &T::uof_valid_versao_com_plus, {});
}

namespace {

// The build identity compiled into this component; f_versao_com_plus must give the same.
constexpr std::string_view kVersaoComPlus = "ADEA29F0-3725-4878-B8E5-C3C7ABBCDE4B";

constexpr int kMaxSectorLevels = 10;

std::string box(std::int32_t type, const uo_webgen::Text& text) {
  return text ? uo_webgen::html_box(type, *text) : std::string();
}

bool is_word_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_word_char(char c) { return is_word_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keys of the settings files that hold connection secrets; ProfileString never hands them out.
bool is_secret_key(const std::string& key) {
  const std::string k = rt::lower(rt::trim(key));
  return k.find("pass") != std::string::npos || k.find("pwd") != std::string::npos || k == "dbparm" ||
         k == "jparm" || k == "elogkey" || k.find("connectstring") != std::string::npos;
}

}  // namespace

ucom_util::Strings ucom_util::split(const std::string& text, const std::string& separator) {
  if (separator.empty()) return {text};
  Strings items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string::npos) break;
    items.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  items.push_back(text.substr(from));
  return items;
}

bool ucom_util::is_identifier(const std::string& name) {
  const std::size_t dot = name.find('.');
  auto word = [](std::string_view w) {
    if (w.empty() || !is_word_start(w.front())) return false;
    for (char c : w)
      if (!is_word_char(c)) return false;
    return true;
  };
  if (dot == std::string::npos) return word(name);
  return word(std::string_view(name).substr(0, dot)) && word(std::string_view(name).substr(dot + 1));
}

std::optional<rt::Value> ucom_util::literal_value(const std::string& literal) {
  if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
    std::string text;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
      if (literal[i] != '\'') {
        text += literal[i];
        continue;
      }
      if (i + 2 < literal.size() && literal[i + 1] == '\'') {
        text += '\'';
        ++i;
        continue;
      }
      return std::nullopt;  // a lone quote would end the literal early
    }
    return rt::Value::string(text);
  }
  std::size_t i = 0;
  if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < literal.size() && is_digit(literal[i])) ++i;
  if (i == digits) return std::nullopt;
  if (i == literal.size()) {
    if (literal.size() > 18) return std::nullopt;
    return rt::Value::longlong(std::stoll(literal));
  }
  if (literal[i] != '.') return std::nullopt;
  const std::size_t fraction = ++i;
  while (i < literal.size() && is_digit(literal[i])) ++i;
  if (i == fraction || i != literal.size()) return std::nullopt;
  const auto d = rt::Decimal::parse(literal);
  if (!d) return std::nullopt;
  return rt::Value::decimal(*d);
}

std::uint32_t ucom_util::getcurrentthreadid() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

std::string ucom_util::uof_getsqlerrtext() { return db::sqlca(session()).sqlerrtext; }

rt::DateTime ucom_util::uof_get_server_datetime() { return f_server_datetime(session()); }
rt::Date ucom_util::uof_get_server_date() { return f_server_datetime(session()).date; }

std::string ucom_util::uof_msg_sucesso(const Text& p_smsg) { return box(ucom_msg::sucesso, p_smsg); }
std::string ucom_util::uof_msg_erro(const Text& p_smsg) { return box(ucom_msg::erro, p_smsg); }
std::string ucom_util::uof_msg_aviso(const Text& p_smsg) { return box(ucom_msg::atencao, p_smsg); }
std::string ucom_util::uof_msg_info(const Text& p_smsg) { return box(ucom_msg::informacao, p_smsg); }

std::optional<std::string> ucom_util::uof_busca_ini(const std::string& p_singcod, const std::string& p_sinicod) {
  return f_busca_ini(session(), p_singcod, p_sinicod);
}

std::string ucom_util::uof_busca_dupla_ini(const std::string& p_singcod, const std::string& p_sinicod,
                                           const std::string& p_squorinini_sec,
                                           const std::string& p_squorinini_key, const std::string& p_sdefault) {
  return f_busca_dupla_ini(session(), p_singcod, p_sinicod, p_squorinini_sec, p_squorinini_key, p_sdefault);
}

std::int16_t ucom_util::uof_getsqlnrows() {
  return static_cast<std::int16_t>(db::sqlca(session()).sqlnrows);
}

void ucom_util::uof_monta_arg_dw_format(std::string& p_sargs, const Strings& p_sargvalue) {
  for (const std::string& v : p_sargvalue) p_sargs += v + "\\n";
  p_sargs = rt::left(p_sargs, std::max<std::int64_t>(0, rt::len(p_sargs) - 2));
}

void ucom_util::uof_monta_selfarg_dw_format(std::string& p_sselflink, const Strings& p_sargname,
                                            const Strings& p_sargvalue) {
  // Names without a value are left out (their arrays should be of one length).
  const std::size_t n = std::min(p_sargname.size(), p_sargvalue.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& value = p_sargvalue[i];
    if (value.find('|') != std::string::npos) p_sselflink += value + "|";
    else if (value.find('(') != std::string::npos) p_sselflink += p_sargname[i] + "='" + value + "'|";
    else p_sselflink += p_sargname[i] + "='\"" + value + "\"'|";
  }
  p_sselflink = rt::left(p_sselflink, std::max<std::int64_t>(0, rt::len(p_sselflink) - 1));
}

std::string ucom_util::uof_array_to_string(const Strings& p_sarray, const std::string& p_ssplit) {
  std::string out;
  for (std::size_t i = 0; i < p_sarray.size(); ++i) {
    if (i) out += p_ssplit;
    out += p_sarray[i];
  }
  return out;
}

std::string ucom_util::uof_monta_link_url_format(const std::string& as_link, const std::string& as_argsname,
                                                 const std::string& as_argsvalue) {
  const Strings names = split(as_argsname, i_ssplit);
  const Strings values = split(as_argsvalue, i_ssplit);
  std::string link = as_link;
  if (link.find('?') == std::string::npos) link += "?";
  // A name without a value gets the empty value.
  for (std::size_t i = 0; i < names.size(); ++i) link += names[i] + "=" + (i < values.size() ? values[i] : "") + "&";
  return link;
}

std::string ucom_util::uof_urlargs_to_dwargs(const std::string& as_urlargs) {
  // Pairs split at "&", each at its first "=" (a value keeps any later "="); empty pairs are
  // skipped and a pair without "=" has the empty value. Every pair ends with "'&".
  std::string out;
  for (const std::string& pair : split(as_urlargs, "&")) {
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string name = pair.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
    out += name + "='\"" + value + "\"'&";
  }
  return out;
}

std::string ucom_util::first_row(const std::string& sql, const db::Params& params) {
  db::Transaction& sqlca = db::sqlca(session());
  db::DynamicStatement sqlsa;
  sqlca.prepare(sqlsa, sql);
  if (sqlca.sqlcode != 0) return {};
  db::Descriptor sqlda;
  sqlca.describe(sqlsa, sqlda);
  if (sqlca.sqlcode != 0) return {};
  for (std::size_t i = 0; i < params.size(); ++i)
    if (!sqlda.set_dynamic_parm(static_cast<int>(i) + 1, params[i])) return {};
  db::Cursor cursor = sqlca.declare_cursor(sqlsa);
  sqlca.open_dynamic(cursor, sqlda);
  if (sqlca.sqlcode != 0) return {};
  const bool got = sqlca.fetch(cursor, sqlda) && sqlca.sqlcode == 0;
  Strings items;
  if (got) {
    for (int i = 1; i <= sqlda.num_outputs(); ++i) {
      const rt::Value& v = sqlda.value(i);
      if (v.is_null()) {
        items.emplace_back();
        continue;
      }
      // The value's own kind: SQLite gives expression columns no declared type.
      switch (v.kind()) {
        case rt::Kind::String:
        case rt::Kind::Integer:
        case rt::Kind::Long:
        case rt::Kind::LongLong:
        case rt::Kind::ULong:
        case rt::Kind::Real:
        case rt::Kind::Double:
        case rt::Kind::Decimal:
        case rt::Kind::DateTime: items.push_back(v.to_string()); break;
        default: items.emplace_back(); break;
      }
    }
  }
  const long code = sqlca.sqlcode;
  const std::string text = sqlca.sqlerrtext;
  sqlca.close(cursor);
  // The fetch's outcome stays readable through uof_getsqlerrtext.
  sqlca.sqlcode = code;
  sqlca.sqlerrtext = text;
  return got ? uof_array_to_string(items, i_ssplit) : std::string();
}

std::string ucom_util::uof_query(const std::string& as_query) {
  db::Transaction& sqlca = db::sqlca(session());
  std::string why;
  // A query text from a page may only read: one statement, never one that changes data.
  if (!sqlca.is_read_only_query(as_query, why)) {
    sqlca.sqlcode = -1;
    sqlca.sqlerrtext = "A consulta foi recusada: só uma instrução SELECT que apenas lê é aceita (" + why + ").";
    return {};
  }
  return first_row(as_query, {});
}

std::string ucom_util::uof_get_db_vals(const std::string& p_stablepkname, const std::string& p_stablepkvalue,
                                       const std::string& p_stablecolumns, const std::string& p_stablename) {
  const Strings keys = split(p_stablepkname, i_ssplit);
  const Strings values = split(p_stablepkvalue, i_ssplit);
  const Strings columns = split(p_stablecolumns, i_ssplit);
  if (!is_identifier(p_stablename) || keys.size() != values.size()) return {};
  for (const std::string& c : columns)
    if (!is_identifier(c)) return {};
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
  sql += " FROM " + p_stablename + " WHERE ";
  db::Params params;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!is_identifier(keys[i])) return {};
    auto value = literal_value(values[i]);
    if (!value) return {};
    sql += (i ? " AND " : "") + keys[i] + " = ?";
    params.push_back(std::move(*value));
  }
  return first_row(sql, params);
}

std::string ucom_util::uof_access_control(const std::string& p_login, const std::string& p_fnccod) {
  rt::Session& s = session();
  // While a request is served, only the request's own login is checked: a page cannot learn or
  // use the rights of another login by naming it.
  const bool other_login =
      f_get_session_value(s, "userLoged").has_value() && rt::lower(p_login) != rt::lower(f_get_login(s));
  if (!other_login && f_acess_control_sem_msg(s, p_login, p_fnccod)) return {};
  db::Transaction& sqlca = db::sqlca(s);
  db::Row row;
  sqlca.select_into("SELECT fnc_descr FROM fnc WHERE fnc_cod = ?", {rt::Value::string(p_fnccod)}, row);
  const std::string descr = sqlca.sqlcode == 0 && !row.empty() && !row[0].is_null() ? row[0].to_string() : "";
  return "Acesso negado para '" + descr + "' (" + p_fnccod + ")";
}

std::int32_t ucom_util::uof_contador(const std::string& p_stable, std::int32_t p_nserie) {
  if (p_nserie < -32768 || p_nserie > 32767)
    throw rt::RuntimeError("A série do contador deve estar entre -32768 e 32767 (" + std::to_string(p_nserie) + ").");
  return f_contador(session(), p_stable, p_nserie);
}

std::optional<std::string> ucom_util::uof_definir_empresa(const std::string& p_slogin) {
  rt::Session& s = session();
  // The builds for the older runtime have no company selection: as with one company.
  if (!build_profile(s).company_selection || f_busca_ini(s, "QUORIN", "MULT_EMP").value_or("") != "S") {
    i_sgcccod.reset();
    return i_sgcccod;
  }
  db::Transaction& sqlca = db::sqlca(s);
  db::Row row;
  std::string sector;
  sqlca.select_into("SELECT usr_str_cod FROM usr WHERE usr_login = ?", {rt::Value::string(p_slogin)}, row);
  if (sqlca.sqlcode == 0 && !row.empty()) sector = row[0].is_null() ? "999" : row[0].to_string();
  for (int level = 0; level < kMaxSectorLevels; ++level) {
    sqlca.select_into("SELECT str_str_cod FROM str WHERE str_cod = ?", {rt::Value::string(sector)}, row);
    if (sqlca.sqlcode != 0 || row.empty() || row[0].is_null()) break;
    sector = row[0].to_string();
  }
  sqlca.select_into("SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ?", {rt::Value::string(sector)}, row);
  if (sqlca.sqlcode == 0 && !row.empty()) i_sgcccod = row[0].is_null() ? std::optional<std::string>() : row[0].to_string();
  else i_sgcccod = "!!!";
  return i_sgcccod;
}

std::string ucom_util::uof_get_database() { return db::sqlca(session()).database; }

std::string ucom_util::uof_profilestring(const std::string& p_sfilename, const std::string& p_ssection,
                                         const std::string& p_skey, const std::string& p_sdefault) {
  // Only ini files under the drive root are read (a path cannot climb out of it: the map resolves
  // ".." below the root), and never the keys that hold connection secrets.
  if (is_secret_key(p_skey)) return p_sdefault;
  if (rt::lower(rt::right(p_sfilename, 4)) != ".ini") return p_sdefault;
  return platform::win::profile_string(session_drive(session()), p_sfilename, p_ssection, p_skey, p_sdefault);
}

std::string ucom_util::uof_valid_versao_com_plus() { return f_versao_com_plus() == kVersaoComPlus ? "S" : "N"; }

}  // namespace quorin
