// u_nv_caixa: the accounts the till posting and the item processing use: the user's till account
// (fixed per installation, per object or from the settings file for users with the right), the
// direct-receipt account, a payment's reception account (from its sector or its user) and a
// company group's receivables account. "@" is no account, except for the receivables account,
// where none is "". Every value is bound; a failed lookup is no account.
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "base/u_nv_ini.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "users/f_acess_control_sem_msg.h"

namespace quorin {

namespace rt = platform::rt;
using namespace ledger;

namespace {

constexpr const char* no_account = "@";

// The account code of a one-row answer, "@" for none, several, an error or a null.
std::string account_of(rt::Session& s, std::string_view sql, const platform::db::Params& params) {
  platform::db::Row row;
  if (query_one(s, sql, params, row) != Rows::one) return no_account;
  const auto code = opt_str(row[0]);
  return code && !code->empty() ? *code : no_account;
}

}  // namespace

std::string u_nv_caixa::uof_get_conta_caixa() {
  rt::Session& s = session();
  const std::string fixed = f_busca_dupla_ini(s, "WEB", "NERABOCCARD", "WEB", "NERABOCCARD", no_account);
  if (!fixed.empty() && fixed != no_account) return fixed;
  if (i_scontacaixa != "?") return i_scontacaixa;
  if (!f_acess_control_sem_msg(s, f_get_login(s), "CAIXA_AC")) return no_account;
  if (!i_uoini) i_uoini = std::make_shared<u_nv_ini>(s);
  const std::string conta = i_uoini->getstring("CAIXA", "CONTA", no_account);
  return conta.empty() ? no_account : conta;
}

void u_nv_caixa::uof_set_conta_caixa(const OptStr& p_sconta) { i_scontacaixa = p_sconta.value_or("?"); }

std::string u_nv_caixa::uof_get_conta_receb() {
  return account_of(session(),
                    "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE ccr_tipo = 8 AND tcc_tipo = 'R'", {});
}

std::string u_nv_caixa::uof_get_conta_recepcao(OptLong p_nmteserie, OptLong p_nmteseq) {
  rt::Session& s = session();
  const std::string origem = f_busca_dupla_ini(s, "CAIXA", "RECEP_USR", "CAIXA", "RECEP_USR", "S");
  const platform::db::Params key{long_value(p_nmteserie), long_value(p_nmteseq)};
  if (origem == "S")
    return account_of(s,
                      "SELECT ccr_cod FROM mte JOIN str ON str_cod = mte_str_recep JOIN ccr ON ccr_cod = "
                      "str_ccr_cod_recep WHERE mte_serie = ? AND mte_seq = ?",
                      key);
  if (origem == "U")
    return account_of(s,
                      "SELECT ccr_cod FROM mte JOIN usr ON usr_login = mte_usr_login JOIN ccr ON ccr_cod = "
                      "usr_ccr_cod_recep WHERE mte_serie = ? AND mte_seq = ?",
                      key);
  return no_account;
}

std::string u_nv_caixa::uof_get_conta_cr(const OptStr& p_sgcccod) {
  rt::Session& s = session();
  const std::string grupo = p_sgcccod && !p_sgcccod->empty() ? *p_sgcccod : "%";
  auto lookup = [&](const char* tipo) {
    return account_of(s,
                      "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE ccr_tipo = 8 AND tcc_tipo = ? "
                      "AND (ccr_gcc_cod LIKE ? OR ccr_gcc_cod IS NULL)",
                      {rt::Value::string(tipo), rt::Value::string(grupo)});
  };
  std::string conta = lookup("L");
  if (conta == no_account && f_busca_dupla_ini(s, "TESOUR", "REPASSE", "TESOUR", "REPASSE", "?") != "RHP")
    conta = lookup("B");
  return conta == no_account ? "" : conta;
}

}  // namespace quorin
