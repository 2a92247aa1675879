// The settings table and the combined settings lookup.
#include "base/settings_lookup.h"

#include "base/u_nv_ini.h"
#include "platform/db/session_transaction.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

ini_lookup f_busca_ini_row(rt::Session& session, const std::string& p_singcod,
                           const std::string& p_sinicod) {
  db::Transaction& sqlca = db::sqlca(session);
  db::Row row;
  sqlca.select_into("SELECT ini_valor FROM ini WHERE ini_ing_cod = ? AND ini_cod = ?",
                    {rt::Value::string(p_singcod), rt::Value::string(p_sinicod)}, row);
  ini_lookup out;
  if (sqlca.sqlcode == 100) return out;
  if (sqlca.sqlcode != 0 || row.empty()) {
    out.status = ini_lookup::Status::failed;
    out.error = sqlca.sqlcode != 0 ? sqlca.sqlerrtext : "nenhuma coluna lida";
    return out;
  }
  out.status = ini_lookup::Status::found;
  if (!row.front().is_null()) out.value = row.front().to_string();
  return out;
}

std::optional<std::string> f_busca_ini(rt::Session& session, const std::string& p_singcod,
                                       const std::string& p_sinicod) {
  ini_lookup found = f_busca_ini_row(session, p_singcod, p_sinicod);
  if (found.status == ini_lookup::Status::failed)
    platform::win::output_debug_string("f_busca_ini(" + p_singcod + ", " + p_sinicod +
                                       "): a consulta da tabela ini falhou: " + found.error);
  return found.value;
}

std::string f_busca_dupla_ini(rt::Session& session, const std::string& p_singcod,
                              const std::string& p_sinicod, const std::string& p_squorinini_sec,
                              const std::string& p_squorinini_key, const std::string& p_sdefault) {
  u_nv_ini ini(session);
  if (p_sinicod != p_squorinini_key) {
    std::string value = ini.getstring(p_singcod, p_sinicod, "?");
    if (value != "?") return value;
  }
  std::optional<std::string> value = f_busca_ini(session, p_singcod, p_sinicod);
  if (value) return *value;
  return ini.getstring(p_squorinini_sec, p_squorinini_key, p_sdefault);
}

}  // namespace quorin
