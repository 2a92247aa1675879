// Database error texts: a product's error code and text turned into the Portuguese sentence a
// user reads (one table per product: SAP DB/MaxDB, SQL Server, Oracle, our SQLite, and the other
// products), the message of the last failed statement on sqlca (which then rolls back), the
// runtime error that helpers throw, and the record of an error's texts. Column and constraint
// names are cut out of a text only where its own markers are found; a text without them gets
// no translation. Not the component's reaction (uof_erro_sql, the component base).
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/error.h"
#include "platform/runtime/session.h"

namespace quorin {

// An error's user text, database text and close flag.
struct s_dados_erro {
  std::string erro_port;
  std::string erro_banco;
  bool fechar = false;
};

// The product whose error table applies, in the order they are tested.
enum class db_error_product { sapdb, mssql, oracle, sqlite, other };

// The product of the session's sqlca: SAP DB, SQL Server, Oracle (db_product.h), SQLite when the
// connection is SQLite's (its own interface or its ODBC driver), else the other products.
db_error_product f_db_error_product(platform::rt::Session& session);

// The translated message of `product`'s table for the code and text; nullopt when the code is
// not in the table or its text lacks what the row needs.
std::optional<std::string> db_error_message(db_error_product product, long sqldbcode,
                                            const std::string& sqlerrtext);

// The user message for a database code and text of the product sqlca is connected to: the
// translation (followed by LF and the database's text for the support login, setting
// SupportLogin of section "quorin", default "BROMELIAX"), or the database's text unchanged when
// there is none.
std::string f_db_error(platform::rt::Session& session, long sqldbcode, const std::string& sqlerrtext);

// "" when the last statement on sqlca did not fail (SQLCode 0 or 100; nothing is done then);
// otherwise ROLLBACK of sqlca and the message: the trimmed `p_msg`, LF, f_db_error's text and
// " (" code ")"; "Erro desconhecido" when that is empty.
std::string f_remote_erro_sql(platform::rt::Session& session, const std::optional<std::string>& p_msg);

// False when the last statement did not fail; otherwise `p_error` becomes f_remote_erro_sql's
// message and the runtime error with it is thrown (so it never returns true).
bool f_erro_sql_ex(platform::rt::Session& session, const std::optional<std::string>& p_msg,
                   std::string& p_error);
bool f_erro_sql(platform::rt::Session& session, const std::optional<std::string>& p_msg);

// A runtime error with the text, for the caller to throw; the text also goes to the debug output
// as "**** EXCEPTION: " + text.
platform::rt::RuntimeError f_create_runtime_error(platform::rt::Session& session,
                                                  const std::string& as_text);

}  // namespace quorin
