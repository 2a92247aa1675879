// ucom_server_validate: the component with which a page checks the installation's database
// connection: it connects with the settings and, on an ODBC connection, checks that the
// connection parameters switch bind variables off, do not delimit identifiers and give the
// outer-join syntax of the product. The outcome is messages in the outgoing list and 1 or -1.
// The messages never show a password or a connection string. Not the connect itself
// (base/db_session.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/uo_webgen.h"

namespace quorin {

class ucom_server_validate : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_server_validate)

 public:
  // 1 when connected and correctly configured, -1 otherwise (with an erro message per problem);
  // a success message "Conexão com o Banco de Dados validada!" with 1.
  std::int32_t uof_dbconnection();

  void activate() override;
  void deactivate() override;

  // The erro messages for the connection parameters `dbparm` (the settings file's text) of a
  // transaction with `dbms` and `database` as the connect left them; empty when they are right.
  static std::vector<std::string> configuration_problems(const std::string& dbms, const std::string& database,
                                                         const std::string& dbparm);

 private:
  // The connect of this activation failed and its messages are in the outgoing list already.
  bool activation_failed_ = false;
};

}  // namespace quorin
