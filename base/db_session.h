// The component's database session: the settings of section "quorin" that configure the
// session's transaction (sqlca), CONNECT with the connection families (the SQL Server OLE DB
// names, ODBC and JDBC, and every other interface, our SQLite among them), DISCONNECT, whether it
// is connected, and the Oracle session-language fix. The component base calls these from its
// activation and deactivation and from its members of the same names, and adds the connect
// message to its outgoing list. Not the settings files themselves (u_nv_ini.h) nor the product
// tests (db_product.h), nor the password cipher, which the caller hands in.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/u_nv_ini.h"
#include "platform/runtime/session.h"

namespace quorin {

// Where the connect reads its keys: section "quorin" of the settings file in use.
class db_settings {
 public:
  virtual ~db_settings() = default;
  // The full path of the settings file in use, as messages show it.
  virtual std::string getfilename() = 0;
  // Whether that file exists (false when no file is in use).
  virtual bool file_exists() = 0;
  // The key of section "quorin", or `as_default` when it is missing.
  virtual std::string getstring(const std::string& as_key, const std::string& as_default) = 0;
};

// The component's settings object as the connect's source.
class ini_db_settings final : public db_settings {
 public:
  ini_db_settings(platform::rt::Session& session, u_nv_ini& ini) : session_(session), ini_(ini) {}
  std::string getfilename() override { return ini_.getfilename(); }
  bool file_exists() override;
  std::string getstring(const std::string& as_key, const std::string& as_default) override {
    return ini_.getstring("quorin", as_key, as_default);
  }

 private:
  platform::rt::Session& session_;
  u_nv_ini& ini_;
};

// What the connect needs besides the settings.
struct db_connect_options {
  // Decrypts the stored password ("ELogPass") under its key ("ELogKey") with the program's
  // string cipher; nullopt when it cannot. Unset: a stored password cannot be read and the
  // connect fails with a message saying so.
  std::function<std::optional<std::string>(const std::string& as_stored, const std::string& as_key)>
      decrypt;
  // Whether the database trace is on for this session; unset: u_nv_trace_db asks the registry.
  std::optional<bool> trace_db;
};

// The server name the OLE DB and other-interface families take when "ServerName" is missing:
// the installation's key "DefaultServerName" of section "quorin", else this.
inline constexpr const char* default_server_name = "localhost";

// Configures and connects the session's sqlca from `settings`. True when sqlca is connected at
// the end (also when it already was; then nothing is read). False with the message for the
// outgoing list (type erro) in `as_erro`; a password never appears in it.
bool uof_dbconnect(platform::rt::Session& session, db_settings& settings, std::string& as_erro,
                   const db_connect_options& options = {});
// The same over the component's settings object `ini`, made for the session when it is empty.
bool uof_dbconnect(platform::rt::Session& session, std::optional<u_nv_ini>& ini,
                   std::string& as_erro, const db_connect_options& options = {});

// DISCONNECT of sqlca when it is connected; otherwise nothing.
void uof_dbdisconnect(platform::rt::Session& session);

// Whether sqlca holds an open connection. The outcome of the last statement does not count: a
// failed statement leaves the connection (and its unit of work) as it was.
bool isconnected(platform::rt::Session& session);

// Sets the Oracle session's language and formats to AMERICAN when they are another; false with
// the database's text in `as_error` when that statement fails. A failed query is no failure.
bool f_check_oracle_lang(platform::rt::Session& session, std::string& as_error);

}  // namespace quorin
