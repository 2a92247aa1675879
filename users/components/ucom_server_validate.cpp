// The connection check: the connect of the component base, then the three parameter items.
#include "users/components/ucom_server_validate.h"

#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;

QUORIN_CLASS(ucom_server_validate, uo_webgen) {
  c.function("uof_dbconnection", &ucom_server_validate::uof_dbconnection, {});
}

namespace {

bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }
bool ends_with(const std::string& s, std::string_view p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

}  // namespace

std::vector<std::string> ucom_server_validate::configuration_problems(const std::string& dbms,
                                                                      const std::string& database,
                                                                      const std::string& dbparm) {
  // Only a plain ODBC connection is checked: a traced one ("TRACE ODBC") and the other families
  // take their parameters from elsewhere.
  if (rt::upper(dbms) != "ODBC") return {};
  std::string parms = dbparm;
  if (parms.size() >= 2 && parms.front() == '"' && parms.back() == '"') parms = parms.substr(1, parms.size() - 2);

  bool bind = false, delimit = false;
  std::string syntax;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = parms.find(',', from);
    const std::string item = rt::lower(rt::trim(parms.substr(from, comma == std::string::npos ? comma : comma - from)));
    if (starts_with(item, "disablebind") && ends_with(item, "1")) bind = true;
    if (starts_with(item, "delimitidentifier") && ends_with(item, "'no'")) delimit = true;
    if (starts_with(item, "ojsyntax")) syntax = item;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }

  bool syntax_ok = false;
  std::string required = syntax;
  const std::string product = rt::upper(database);
  if (product == "SAP DB" || product == "MAXDB") {
    syntax_ok = syntax == "ojsyntax='ansi'";
    required = "ANSI";
  } else if (product.find("ORACL") != std::string::npos) {
    syntax_ok = syntax == "ojsyntax='pb'";
    required = "PB";
  }

  if (bind && delimit && syntax_ok) return {};
  std::vector<std::string> problems{"Configuração da conexão com o Banco de Dados incorreta."};
  if (!bind) problems.emplace_back("faltou: DisableBind=1");
  if (!delimit) problems.emplace_back("faltou: DelimitIdentifier='No'");
  if (!syntax_ok) problems.push_back("faltou: OJSyntax='" + required + "'");
  return problems;
}

void ucom_server_validate::activate() {
  uo_webgen::activate();
  activation_failed_ = !isconnected();
}

void ucom_server_validate::deactivate() {
  uo_webgen::deactivate();
  activation_failed_ = false;
}

std::int32_t ucom_server_validate::uof_dbconnection() {
  // After a failed connect at activation another attempt would only repeat its messages.
  if (activation_failed_ || !uof_dbconnect()) {
    uof_add_msg_erro_out("Erro na conexão com o Banco de Dados.");
    return -1;
  }
  const std::string dbparm = f_get_ini(session()).getstring("quorin", "dbparm", "");
  const platform::db::Transaction& sqlca = platform::db::sqlca(session());
  const std::vector<std::string> problems = configuration_problems(sqlca.dbms, sqlca.database, dbparm);
  for (const std::string& p : problems) uof_add_msg_erro_out(p);
  if (!problems.empty()) return -1;
  uof_add_msg_sucesso_out("Conexão com o Banco de Dados validada!");
  return 1;
}

}  // namespace quorin
