// ucom_util: the utility component pages and other components use for small services: the
// server's date and time, the four HTML message boxes (the same rendering as the component base's
// uof_get_msg), settings lookups, the formatting of DataWindow retrieval, self-link and URL
// arguments, a single-row query and a key lookup built on it, the access check with its denial
// text, the named counters, the company of a login, the database name, ini-file reading and the
// build checks. Not the counters, settings or access rules themselves (base/, users/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/uo_webgen.h"
#include "platform/db/transaction.h"
#include "platform/runtime/datetime.h"

namespace quorin {

class ucom_util : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_util)

 public:
  using Strings = std::vector<std::string>;

  // The company chosen by the last uof_definir_empresa; null while multi-company operation is off.
  std::optional<std::string> i_sgcccod = std::string();
  // The separator of list texts (the two characters slash and n).
  std::string i_ssplit = "/n";

  std::uint32_t getcurrentthreadid();
  std::string uof_getsqlerrtext();
  platform::rt::DateTime uof_get_server_datetime();
  platform::rt::Date uof_get_server_date();
  // The message boxes: "" for a text that is blank after trimming or null.
  std::string uof_msg_sucesso(const Text& p_smsg);
  std::string uof_msg_erro(const Text& p_smsg);
  std::string uof_msg_aviso(const Text& p_smsg);
  std::optional<std::string> uof_get_empresa() { return i_sgcccod; }
  std::optional<std::string> uof_busca_ini(const std::string& p_singcod, const std::string& p_sinicod);
  std::string uof_busca_dupla_ini(const std::string& p_singcod, const std::string& p_sinicod,
                                  const std::string& p_squorinini_sec, const std::string& p_squorinini_key,
                                  const std::string& p_sdefault);
  std::int16_t uof_getsqlnrows();
  void uof_monta_arg_dw_format(std::string& p_sargs, const Strings& p_sargvalue);
  void uof_monta_selfarg_dw_format(std::string& p_sselflink, const Strings& p_sargname, const Strings& p_sargvalue);
  std::string uof_get_db_vals(const std::string& p_stablepkname, const std::string& p_stablepkvalue,
                              const std::string& p_stablecolumns, const std::string& p_stablename);
  std::string uof_array_to_string(const Strings& p_sarray, const std::string& p_ssplit);
  bool uof_is_str_null(const Text& p_var) { return !p_var.has_value(); }
  bool uof_is_number_null(const std::optional<std::int16_t>& p_nvar) { return !p_nvar.has_value(); }
  std::string uof_msg_info(const Text& p_smsg);
  std::string uof_monta_link_url_format(const std::string& as_link, const std::string& as_argsname,
                                        const std::string& as_argsvalue);
  std::string uof_urlargs_to_dwargs(const std::string& as_urlargs);
  std::string uof_query(const std::string& as_query);
  std::string uof_access_control(const std::string& p_login, const std::string& p_fnccod);
  std::int32_t uof_contador(const std::string& p_stable, std::int32_t p_nserie);
  std::optional<std::string> uof_definir_empresa(const std::string& p_slogin);
  std::string uof_get_database();
  std::string uof_profilestring(const std::string& p_sfilename, const std::string& p_ssection,
                                const std::string& p_skey, const std::string& p_sdefault);
  std::int32_t uof_get_versao_com() { return versao_com; }
  std::string uof_valid_versao_com_plus();

  // The component library's build number.
  static constexpr std::int32_t versao_com = 584;

  // `text` cut at every occurrence of `separator`, left to right (an empty separator cuts
  // nothing); the empty text is one empty item.
  static Strings split(const std::string& text, const std::string& separator);
  // A plain identifier: letters, digits and underscores, not starting with a digit, optionally
  // qualified by one point.
  static bool is_identifier(const std::string& name);
  // One SQL literal as the value it stands for: a number (an optional sign, digits, an optional
  // fraction) or a text in single quotes with every inner quote doubled. nullopt otherwise.
  static std::optional<platform::rt::Value> literal_value(const std::string& literal);

 private:
  // Row 1 of `sql` with `params` bound, the items joined with i_ssplit; "" when there is no row
  // or the statement fails.
  std::string first_row(const std::string& sql, const platform::db::Params& params);
};

}  // namespace quorin
