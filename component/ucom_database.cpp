// The query component: one read-only SELECT per call over the session's sqlca.
#include "component/ucom_database.h"

#include "platform/db/session_transaction.h"
#include "platform/dw/syntax_from_sql.h"

namespace quorin {

namespace dw = platform::dw;

QUORIN_CLASS(ucom_database, uo_webgen) {
  c.function("query", &ucom_database::query, {"as_select_stmt"});
  c.function("queryone", &ucom_database::queryone, {"as_select_stmt"});
}

bool ucom_database::run(const std::string& sql, dw::DataStore& ds) {
  platform::db::Transaction& sqlca = platform::db::sqlca(session());
  if (!sqlca.is_connected()) {
    uof_add_msg_erro_out("A consulta não foi executada: não há conexão com o banco de dados.");
    return false;
  }
  std::string why;
  if (!sqlca.is_read_only_query(sql, why)) {
    uof_add_msg_erro_out("A consulta foi recusada: só uma instrução SELECT que apenas lê é aceita (" + why + ").");
    return false;
  }
  // Over JDBC the syntax is generated with AutoCommit on, and AutoCommit is off afterwards.
  const bool jdbc = sqlca.dbms == "JDBC";
  if (jdbc) sqlca.autocommit = true;
  std::string error;
  const std::string syntax = dw::syntax_from_sql(sqlca, sql, "", error);
  if (jdbc) sqlca.autocommit = false;
  if (syntax.empty()) {
    uof_add_msg_erro_out("A consulta falhou: " + error);
    return false;
  }
  if (ds.create(syntax, error) != 1) {
    uof_add_msg_erro_out("A consulta falhou: " + error);
    return false;
  }
  ds.set_trans_object(&sqlca);
  if (ds.retrieve() < 0) {
    std::string text = !ds.last_error().empty() ? ds.last_error() : sqlca.sqlerrtext;
    uof_add_msg_erro_out("A consulta falhou: " + (text.empty() ? std::string("erro desconhecido") : text));
    return false;
  }
  return true;
}

std::shared_ptr<dw::ResultSet> ucom_database::query(const std::string& as_select_stmt) {
  dw::DataStore ds;
  if (!run(as_select_stmt, ds)) return nullptr;
  std::shared_ptr<dw::ResultSet> result;
  dw::generate_result_set(ds, result);
  return result;
}

std::optional<std::string> ucom_database::queryone(const std::string& as_select_stmt) {
  dw::DataStore ds;
  if (!run(as_select_stmt, ds)) return std::string();
  if (ds.row_count() == 0) return std::string();
  const platform::rt::Value v = ds.get_item(1, 1);
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

}  // namespace quorin
