// The error tables per product, the message of the last failed statement and the runtime error.
#include "base/db_error.h"

#include "base/db_product.h"
#include "base/request_context.h"
#include "base/u_nv_debugmessage.h"
#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

constexpr const char* kDuplicate = "Registro Duplicado.";
constexpr const char* kIndex = "Campo de Índice não pode sofrer alteração.";
constexpr const char* kReferences = "Operação Impedida. Existem referências para este registro.";
constexpr const char* kNothingWritten = "Nenhum dado foi gravado.";

constexpr auto npos = std::string::npos;

bool contains(const std::string& text, std::string_view what) { return text.find(what) != npos; }

// The text between the end of `start_marker` and the next `end_marker` after it; nullopt when
// either is missing.
std::optional<std::string> between(const std::string& text, std::string_view start_marker,
                                   std::string_view end_marker) {
  const std::size_t a = text.find(start_marker);
  if (a == npos) return std::nullopt;
  const std::size_t from = a + start_marker.size();
  const std::size_t b = text.find(end_marker, from);
  if (b == npos) return std::nullopt;
  return text.substr(from, b - from);
}

std::string field_must_be_filled(const std::string& column) {
  return "O campo [" + column + "] deve ser preenchido. \n" + kNothingWritten;
}

// A constraint name as a sentence: what follows the schema's "." with "_" made blanks.
std::string constraint_sentence(std::string name) {
  const std::size_t dot = name.find('.');
  if (dot != npos) name.erase(0, dot + 1);
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

std::optional<std::string> sapdb_message(long code, const std::string& text) {
  switch (code) {
    case 200: return kDuplicate;
    case -127: return kIndex;
    case -8004: return "Tamanho de campo excedido.";
    case 300:
    case 350:
    case 360: return kReferences;
    case -5005: {
      constexpr std::string_view marker = "Missing non-NULL value:";
      const std::size_t a = text.find(marker);
      if (a == npos) return std::nullopt;
      std::string column = text.substr(a + marker.size());
      column = column.substr(0, column.find('\r'));
      return field_must_be_filled(column);
    }
    case -1: {
      const std::size_t change = text.find("No change");
      if (change == npos) return std::nullopt;
      const std::string before = text.substr(0, change);
      constexpr std::string_view marker = "General error;-1";
      const std::size_t g = before.find(marker);
      if (g == npos) return std::nullopt;
      return rt::trim(before.substr(g + marker.size()));
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> mssql_message(long code, const std::string& text) {
  switch (code) {
    case 2627: return kDuplicate;
    case 547: return kReferences;
    case 233: {
      // "The column 'X' in table 'T' ...": the name with its quotes.
      auto column = between(text, "column ", " in table");
      if (!column) return std::nullopt;
      return "O campo [" + *column + "] deve ser preenchido.";
    }
    case 515: {
      // "Cannot insert the value NULL into column 'X', table 'T'; ...".
      auto column = between(text, "column '", "', table");
      if (!column) return std::nullopt;
      return "O campo [" + *column + "] deve ser preenchido.";
    }
    case 50000: {
      const std::size_t change = text.find("No change");
      if (change == npos) return std::nullopt;
      return text.substr(0, change);
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> oracle_message(long code, const std::string& text) {
  switch (code) {
    case 1: return "Registro Duplicado";
    case 1400: {
      // "... cannot insert NULL into ("SCHEMA"."TABLE"."COLUMN")": the last name of the triple.
      auto triple = between(text, "(", ")");
      if (!triple) return std::nullopt;
      const std::size_t dot = triple->rfind('.');
      std::string column = dot == npos ? *triple : triple->substr(dot + 1);
      if (column.size() >= 2 && column.front() == '"' && column.back() == '"')
        column = column.substr(1, column.size() - 2);
      if (column.empty()) return std::nullopt;
      return "O campo [" + column + "] deve ser preenchido";
    }
    case 2292: return kReferences;
    case 2290: {
      // "... check constraint (SCHEMA.NAME) violated".
      auto name = between(text, "(", ")");
      if (!name) return std::nullopt;
      return constraint_sentence(*name);
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> other_message(long code, const std::string& text) {
  switch (code) {
    case -193: return kDuplicate;
    case -127: return kIndex;
    case -198: return kReferences;
    case -195: {
      auto column = between(text, "'", "' in table");
      if (!column) return std::nullopt;
      return field_must_be_filled(*column);
    }
    default: return std::nullopt;
  }
}

// SQLite's constraint failures (primary code 19, with its extended codes; its ODBC driver gives
// the primary code) told apart by their texts, with the texts of the other products.
std::optional<std::string> sqlite_message(long code, const std::string& text) {
  if ((code & 0xff) != 19) return std::nullopt;
  if (contains(text, "UNIQUE constraint failed") || code == 1555 || code == 2067 || code == 2579)
    return kDuplicate;
  if (contains(text, "FOREIGN KEY constraint failed") || code == 787) return kReferences;
  constexpr std::string_view not_null = "NOT NULL constraint failed: ";
  if (const std::size_t a = text.find(not_null); a != npos) {
    // "table.column", possibly followed by more text after a blank or a line break.
    std::string name = text.substr(a + not_null.size());
    name = name.substr(0, name.find_first_of(" \r\n"));
    const std::size_t dot = name.rfind('.');
    if (dot != npos) name.erase(0, dot + 1);
    if (name.empty()) return std::nullopt;
    return field_must_be_filled(name);
  }
  constexpr std::string_view check = "CHECK constraint failed: ";
  if (const std::size_t a = text.find(check); a != npos) {
    std::string name = text.substr(a + check.size());
    name = name.substr(0, name.find_first_of("\r\n"));
    if (name.empty()) return std::nullopt;
    return constraint_sentence(name);
  }
  return std::nullopt;
}

}  // namespace

db_error_product f_db_error_product(rt::Session& session) {
  if (f_is_sapdb(session)) return db_error_product::sapdb;
  if (f_is_mssql(session)) return db_error_product::mssql;
  if (f_is_oracle(session)) return db_error_product::oracle;
  const db::Transaction& sqlca = db::sqlca(session);
  if (sqlca.is_connected() && (db::choose_dbms(sqlca.dbms).family == db::Family::Sqlite ||
                               contains(rt::upper(sqlca.sqlreturndata), "SQLITE")))
    return db_error_product::sqlite;
  return db_error_product::other;
}

std::optional<std::string> db_error_message(db_error_product product, long sqldbcode,
                                            const std::string& sqlerrtext) {
  switch (product) {
    case db_error_product::sapdb: return sapdb_message(sqldbcode, sqlerrtext);
    case db_error_product::mssql: return mssql_message(sqldbcode, sqlerrtext);
    case db_error_product::oracle: return oracle_message(sqldbcode, sqlerrtext);
    case db_error_product::sqlite: return sqlite_message(sqldbcode, sqlerrtext);
    case db_error_product::other: return other_message(sqldbcode, sqlerrtext);
  }
  return std::nullopt;
}

std::string f_db_error(rt::Session& session, long sqldbcode, const std::string& sqlerrtext) {
  const auto message = db_error_message(f_db_error_product(session), sqldbcode, sqlerrtext);
  if (!message || message->empty()) return sqlerrtext;
  const std::string login = f_get_login(session);
  const std::string support = u_nv_ini(session).getstring("quorin", "SupportLogin", "BROMELIAX");
  // An empty login is nobody's, not the support staff's (an empty setting would match it).
  if (!login.empty() && login == support) return *message + "\n" + sqlerrtext;
  return *message;
}

std::string f_remote_erro_sql(rt::Session& session, const std::optional<std::string>& p_msg) {
  db::Transaction& sqlca = db::sqlca(session);
  if (sqlca.sqlcode >= 0) return "";
  std::string msg = rt::trim(p_msg.value_or(""));
  const long code = sqlca.sqldbcode;
  const std::string text = f_db_error(session, code, sqlca.sqlerrtext);
  if (!text.empty()) msg += "\n" + text + " (" + std::to_string(code) + ")";
  if (msg.empty()) msg = "Erro desconhecido";
  sqlca.rollback();
  return msg;
}

bool f_erro_sql_ex(rt::Session& session, const std::optional<std::string>& p_msg,
                   std::string& p_error) {
  p_error = f_remote_erro_sql(session, p_msg);
  if (!p_error.empty()) throw f_create_runtime_error(session, p_error);
  return false;
}

bool f_erro_sql(rt::Session& session, const std::optional<std::string>& p_msg) {
  std::string error;
  return f_erro_sql_ex(session, p_msg, error);
}

rt::RuntimeError f_create_runtime_error(rt::Session&, const std::string& as_text) {
  u_nv_debugmessage().debugmessage("**** EXCEPTION: " + as_text);
  return rt::RuntimeError(as_text);
}

}  // namespace quorin
