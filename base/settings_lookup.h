// The settings table `ini` (group `ini_ing_cod`, code `ini_cod`, value `ini_valor`) read through
// the session's transaction, and the combined lookup most business code uses: settings file
// [group] code, table (group, code), settings file [section] key, default. Not the settings
// files themselves (u_nv_ini.h).
#pragma once

#include <optional>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// One table lookup, told apart as the rules need: a row with its value (nullopt for a Null
// column), no row, or a failed query (the database's text in `error`).
struct ini_lookup {
  enum class Status { found, missing, failed };
  Status status = Status::missing;
  std::optional<std::string> value;
  std::string error;
};
ini_lookup f_busca_ini_row(platform::rt::Session& session, const std::string& p_singcod,
                           const std::string& p_sinicod);

// The table value of (group, code); nullopt when there is no row, when its value is Null, and
// when the query failed (not an empty text: a failure is not a stored value; the failure goes to
// the debug output). Nothing is rolled back or reported to the user.
std::optional<std::string> f_busca_ini(platform::rt::Session& session, const std::string& p_singcod,
                                       const std::string& p_sinicod);

// The setting from the first place that has it: settings file [p_singcod] p_sinicod (skipped when
// p_sinicod equals p_squorinini_key exactly; a value of exactly "?" counts as absent), the table
// row (p_singcod, p_sinicod) unless missing, Null or failed, settings file [p_squorinini_sec]
// p_squorinini_key, then p_sdefault.
std::string f_busca_dupla_ini(platform::rt::Session& session, const std::string& p_singcod,
                              const std::string& p_sinicod, const std::string& p_squorinini_sec,
                              const std::string& p_squorinini_key, const std::string& p_sdefault);

}  // namespace quorin
