// u_nv_caixa: cancelling a reception payment (u_nv_caixa.h). The guards that refuse a
// cancellation contradicting money handled elsewhere, then the walk back through the payment's
// statuses ("D" -> "W" till reversed -> "P" note removed -> "A" items released) and the logical
// delete. Each function is one step of the caller's unit inside its own savepoint; the walk
// reads the status each round, so a payment left half-way by an earlier run still cancels. The
// claims are updates from the value read that must change exactly one row, so of two sessions
// cancelling one payment only one proceeds. Not the posting, the note or the item processing.
#include <cstdio>
#include <memory>
#include <vector>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"
#include "users/f_acess_control_sem_msg.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

// A claim that found the payment no longer as it was read: another session got there first.
constexpr const char* claimed_elsewhere =
    "O pagamento foi alterado por outro usuário; o cancelamento não foi realizado.";
constexpr const char* not_found = "Pagamento não encontrado.";

rt::Value lv(std::int32_t n) { return rt::Value::long_(n); }

// Every row of `sql`; false on a database error.
bool all_rows(db::Transaction& t, const std::string& sql, const db::Params& params, std::vector<db::Row>& out) {
  out.clear();
  db::Cursor c = t.declare_cursor(sql);
  t.open(c, params);
  if (t.sqlcode < 0) return false;
  db::Row row;
  while (t.fetch(c, row)) out.push_back(row);
  const bool ok = t.sqlcode >= 0;
  t.close(c);
  return ok;
}

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", static_cast<int>(d.date.year), static_cast<int>(d.date.month));
  return buf;
}

bool is_aitx(const std::string& tipo) { return tipo == "A" || tipo == "I" || tipo == "T" || tipo == "X"; }

// The columns of mte the cancellation reads, in this order.
enum Col {
  c_tipo, c_status, c_pac, c_dthr, c_nfs_tipo, c_nfs_serie, c_nfs_num, c_serie_rec, c_str_recep, c_osm_serie, c_osm,
  c_hsp, c_cth, c_tipo_desconto, c_cpg_serie, c_cpg_num, c_dev_serie, c_dev_seq, c_dev_rdi, c_del_logica, c_login
};
constexpr const char* payment_sql =
    "SELECT mte_tipo, mte_status, mte_pac_reg, mte_dthr, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, "
    "mte_mte_serie_rec, mte_str_recep, mte_osm_serie, mte_osm, mte_hsp_num, mte_cth_num, mte_tipo_desconto, "
    "mte_cpg_serie_troco, mte_cpg_num_troco, mte_rdi_mte_serie_dev, mte_rdi_mte_seq_dev, mte_rdi_seq_dev, "
    "mte_del_logica, mte_usr_login FROM mte WHERE mte_serie = ? AND mte_seq = ?";

}  // namespace

std::string u_nv_caixa::uof_excluir_mte(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_smotivo,
                                        const OptStr& p_susrlogin) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return not_found;
  const std::int32_t serie = *p_nmteserie, seq = *p_nmteseq;
  const db::Params key{lv(serie), lv(seq)};
  db::Savepoint step(t, "sp_caixa_excluir_mte");
  if (!step.ok()) return db_message("Erro na exclusão do movimento de tesouraria.");

  db::Row m, row;
  Rows r = query_one(s, payment_sql, key, m);
  if (r == Rows::error) return db_message("Erro na leitura do pagamento.");
  if (r == Rows::none) return not_found;
  if (opt_str(m[c_del_logica]).value_or("N") == "S") return "Este pagamento já foi cancelado.";
  const std::string tipo = opt_str(m[c_tipo]).value_or("");
  const std::string status = opt_str(m[c_status]).value_or("");
  // A count of `sql`; nullopt on a database error.
  auto count = [&](const std::string& sql, const db::Params& params) -> std::optional<std::int32_t> {
    if (query_one(s, sql, params, row) == Rows::error) return std::nullopt;
    return opt_long(row[0]).value_or(0);
  };
  const std::string read_error = "Erro na verificação do pagamento.";

  // --- guards, all read-only
  // 1. Items and the right.
  const auto items = count("SELECT COUNT(*) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ?", key);
  if (!items) return db_message(read_error);
  OptStr motivo = p_smotivo;
  if (*items == 0) {
    if (motivo) *motivo += "(MTE S/ RDI)";
  } else if (!cancmtepelosistema && !f_acess_control_sem_msg(s, p_susrlogin.value_or(""), "CX_CAN_P")) {
    return "Acesso negado para cancelamento de pagamento.";
  }
  // 2. The reason.
  const std::string reason = (!motivo || motivo->empty()) ? std::string("Motivo não informado.") : rt::left(*motivo, 50);
  // 3. A fiscal note on the internal note.
  if (!m[c_nfs_num].is_null()) {
    r = query_one(s, "SELECT nfs_nfl_num FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                  {m[c_nfs_tipo], m[c_nfs_serie], m[c_nfs_num]}, row);
    if (r == Rows::error) return db_message(read_error);
    if (r != Rows::none && !row[0].is_null())
      return "Este recebimento não pode ser cancelado, pois possui uma NF vinculada a ele.";
  }
  // 4. A deposit already used.
  if (tipo == "C") {
    const auto uses = count("SELECT COUNT(*) FROM udp WHERE udp_mte_serie_dep = ? AND udp_mte_seq_dep = ?", key);
    if (!uses) return db_message(read_error);
    if (!m[c_serie_rec].is_null() || *uses > 0)
      return "Este depósito não pode ser cancelado, pois já foi utilizado para pagamento de atendimento. \n"
             "Para cancelá-lo, é necessário primeiro cancelar o pagamento do atendimento.";
  }
  // 5. A provider payout over the payment's date.
  if ((status == "D" || status == "P") && tipo != "C") {
    auto fature = s.create_as<u_nv_fature>("u_nv_fature");
    fature->uof_proc_remoto(opt_str(m[c_login]));
    if (!fature->uof_teste_repasse(opt_dt(m[c_dthr])))
      return "Já existe um repasse gerado no período da quitação dessa conta.";
  }
  // 6. Where the items are: the user's till, the reception, or forwarded.
  const std::string conta = uof_get_conta_caixa();
  if (conta != "@") {
    const auto away = count(
        "SELECT COUNT(*) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND COALESCE(rdi_forma_pag, '') <> 'U' "
        "AND (rdi_recepcao = 'R' OR (rdi_recepcao = 'C' AND COALESCE(rdi_ccr_caixa, '') <> ?)) "
        "AND rdi_resgate_especie IS NULL AND rdi_mcc_serie_dep IS NULL",
        {key[0], key[1], rt::Value::string(conta)});
    if (!away) return db_message(read_error);
    if (*away > 0) return "Este lançamento não se encontra no caixa selecionado. (CAIXA=" + conta + ")";
  } else {
    const auto sent = count(
        "SELECT COUNT(*) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_recepcao = 'C' "
        "AND rdi_resgate_especie IS NULL AND rdi_mcc_serie_dep IS NULL",
        key);
    if (!sent) return db_message(read_error);
    if (*sent > 0) return "Este lançamento já foi enviado ao caixa.";
    if (!m[c_str_recep].is_null() &&
        f_busca_dupla_ini(s, "CAIXA", "T_FCX_REC", "CAIXA", "T_FCX_REC", "N") == "S") {
      const auto closed = count(
          "SELECT COUNT(*) FROM fcx JOIN str ON fcx_ccr_caixa = str_ccr_cod_recep WHERE str_cod = ? "
          "AND fcx_status = 'A' AND fcx_dthr_fim > ?",
          {m[c_str_recep], m[c_dthr]});
      if (!closed) return db_message(read_error);
      if (*closed > 0) return "Recepção fechada. Esse cancelamento não poderá ser realizado.";
      if (tipo == "A") {
        const auto open = count(
            "SELECT COUNT(*) FROM ipc WHERE ipc_osm_serie = ? AND ipc_osm_num = ? AND COALESCE(ipc_status, '') <> 'D'",
            {m[c_osm_serie], m[c_osm]});
        if (!open) return db_message(read_error);
        if (*open > 0) return "Caixa da recepção fechado. Esse cancelamento não poderá ser realizado.";
      }
    }
  }
  // 7. A deposited item.
  const auto deposited =
      count("SELECT COUNT(*) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_mcc_serie_dep IS NOT NULL",
            key);
  if (!deposited) return db_message(read_error);
  if (*deposited > 0) return "Essa movimentação não poderá ser cancelada porque já foi depositada.";
  // 8. Accounts derived from the payment's hospital account.
  std::optional<rt::Value> derived_account;
  if (tipo == "I") {
    std::vector<db::Row> derived;
    if (!all_rows(t,
                  "SELECT cth_num, cth_status FROM cth WHERE cth_pac_reg = ? AND cth_hsp_num = ? AND cth_conta_base = ? "
                  "ORDER BY cth_num",
                  {m[c_pac], m[c_hsp], m[c_cth]}, derived))
      return db_message(read_error);
    for (const db::Row& d : derived)
      if (opt_str(d[1]).value_or("") == "F") return "Existe uma conta vinculada a esta que já foi faturada.";
    if (opt_str(m[c_tipo_desconto]).value_or("") == "C" && derived.size() == 1) derived_account = derived[0][0];
  }
  // 9. A change already paid.
  if (!m[c_cpg_num].is_null()) {
    const auto paid = count("SELECT COUNT(*) FROM ipg WHERE ipg_cpg_serie = ? AND ipg_cpg_num = ? AND ipg_status = 'P'",
                            {m[c_cpg_serie], m[c_cpg_num]});
    if (!paid) return db_message(read_error);
    if (*paid > 0)
      return "Este recebimento não pode ser cancelado, pois já teve seu troco pago. \n"
             "Para cancelá-lo, é necessário primeiro cancelar o pagamento do troco.";
  }
  // 10. The beneficence order.
  std::optional<db::Row> benef;
  if (opt_long(m[c_pac]).value_or(0) > 0 && tipo != "C" && tipo != "D" && tipo != "P") {
    r = query_one(s,
                  "SELECT osm_serie, osm_num FROM osm WHERE osm_mte_serie_benef = ? AND osm_mte_seq_benef = ? "
                  "AND osm_pac = ? AND EXISTS (SELECT 1 FROM smm WHERE smm_osm_serie = osm_serie AND smm_osm = osm_num "
                  "AND COALESCE(smm_sfat, '') <> 'C') ORDER BY osm_serie, osm_num",
                  {key[0], key[1], m[c_pac]}, row);
    if (r == Rows::error) return db_message(read_error);
    if (r != Rows::none) {
      const db::Row order = row;
      const auto billed =
          count("SELECT COUNT(*) FROM smm WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_sfat = 'F'", order);
      if (!billed) return db_message(read_error);
      if (*billed > 0) return "A conta de beneficência já foi faturada, logo este pagamento não poderá ser cancelado.";
      benef = order;
    }
  }

  // --- the guards' clean-ups
  if (derived_account) {
    const db::Params own{m[c_pac], m[c_hsp], m[c_cth]};
    const db::Params other{m[c_pac], m[c_hsp], *derived_account};
    t.execute("DELETE FROM smm WHERE smm_pac_reg = ? AND smm_hsp_num = ? AND smm_cth_num = ?", other);
    if (t.sqlcode < 0) return db_message("Erro na exclusão da conta associada.");
    t.execute("DELETE FROM cth WHERE cth_pac_reg = ? AND cth_hsp_num = ? AND cth_num = ?", other);
    if (t.sqlcode < 0) return db_message("Erro na exclusão da conta associada. (2)");
    t.execute("DELETE FROM smm WHERE smm_pac_reg = ? AND smm_hsp_num = ? AND smm_cth_num = ? AND smm_tpcod = 'S' "
              "AND smm_cod = 'DESCONTO'",
              own);
    if (t.sqlcode < 0) return db_message("Erro na exclusão do desconto da beneficência.");
    t.execute("UPDATE smm SET smm_vlr_desconto = NULL WHERE smm_pac_reg = ? AND smm_hsp_num = ? AND smm_cth_num = ?",
              own);
    if (t.sqlcode < 0) return db_message("Erro na exclusão do desconto da beneficência (2).");
  }
  if (benef) {
    t.execute("UPDATE smm SET smm_sfat = 'C', smm_exec = 'C', smm_vlr = 0, smm_obs_amostra = 'Cancelamento do "
              "Pagamento', smm_motivo_cancela = 'Cancelamento do Pagamento' WHERE smm_osm_serie = ? AND smm_osm = ? "
              "AND COALESCE(smm_sfat, '') NOT IN ('C', 'F')",
              *benef);
    if (t.sqlcode < 0) return db_message("Erro no cancelamento da conta de beneficência.");
  }

  // --- the walk back, one status per round
  std::string now_status;
  bool done = false;
  for (int round = 0; round < 6 && !done; ++round) {
    r = query_one(s, "SELECT mte_status FROM mte WHERE mte_serie = ? AND mte_seq = ?", key, row);
    if (r == Rows::error) return db_message(read_error);
    if (r == Rows::none) return not_found;
    now_status = opt_str(row[0]).value_or("");
    std::string msg;
    if (now_status == "A") {
      done = true;
    } else if (now_status == "V") {
      return "Caução Devolvido.";
    } else if (now_status == "X" || now_status == "P") {
      if (is_aitx(tipo)) {
        t.execute("UPDATE smm SET smm_ajuste_vlr = 0 WHERE smm_mte_serie = ? AND smm_mte_seq = ?", key);
        if (t.sqlcode < 0) return db_message("Erro na atualização dos itens do pagamento.");
        msg = uof_cancelar_smm(serie, seq);
      } else if (tipo == "E") {
        msg = uof_cancelar_smm(serie, seq);
      } else {
        done = true;  // nothing of the items to release: the final step decides
      }
    } else if (now_status == "Z" || now_status == "D" || now_status == "W") {
      msg = uof_cancelar_entrar_caixa(serie, seq);
      if (msg.empty() && (now_status == "D" || now_status == "W") && *items > 0) msg = uof_cancelar_rdi(serie, seq, 0);
      if (msg.empty()) msg = uof_cancelar_mte(serie, seq);
    }
    if (!msg.empty()) return msg;
  }
  if (!done) {
    r = query_one(s, "SELECT mte_status FROM mte WHERE mte_serie = ? AND mte_seq = ?", key, row);
    if (r == Rows::error) return db_message(read_error);
    now_status = r == Rows::one ? opt_str(row[0]).value_or("") : "";
  }
  if (!(now_status == "A" || (now_status == "P" && !is_aitx(tipo)))) return "Não foi possível realizar a exclusão.";

  // --- the logical delete
  const std::string failure = "Erro na exclusão do movimento de tesouraria.";
  if (tipo == "C") {
    t.execute("DELETE FROM rcg WHERE rcg_mte_serie = ? AND rcg_mte_seq = ?", key);
    if (t.sqlcode < 0) return db_message(failure + " (RCG)");
  }
  t.execute("UPDATE mte SET mte_del_logica = 'S', mte_motivo_cancela = ?, mte_usr_login_cancela = ?, "
            "mte_dthr_cancela = ?, mte_status = 'A' WHERE mte_serie = ? AND mte_seq = ? AND mte_status = ? "
            "AND COALESCE(mte_del_logica, 'N') <> 'S'",
            {rt::Value::string(reason), rt::Value::string(f_get_login(s)), rt::Value::datetime(f_server_datetime(s)),
             key[0], key[1], rt::Value::string(now_status)});
  if (t.sqlcode < 0) return db_message(failure);
  if (t.sqlnrows != 1) return claimed_elsewhere;
  t.execute("UPDATE mte SET mte_mte_serie_rec = NULL, mte_mte_seq_rec = NULL WHERE mte_mte_serie_rec = ? "
            "AND mte_mte_seq_rec = ?",
            key);
  if (t.sqlcode < 0) return db_message(failure + " (M)");
  t.execute("DELETE FROM udp WHERE udp_mte_serie_quita = ? AND udp_mte_seq_quita = ?", key);
  if (t.sqlcode < 0) return db_message(failure + " (U)");
  if (!m[c_dev_serie].is_null()) {
    const db::Params dev{m[c_dev_serie], m[c_dev_seq]};
    if (m[c_dev_rdi].is_null()) {
      t.execute("UPDATE mte SET mte_status = 'D' WHERE mte_serie = ? AND mte_seq = ?", dev);
      if (t.sqlcode < 0) return db_message(failure);
      t.execute("UPDATE rdi SET rdi_resgate_resp = NULL WHERE rdi_mte_serie = ? AND rdi_mte_seq = ?", dev);
    } else {
      t.execute("UPDATE rdi SET rdi_resgate_resp = NULL, rdi_recepcao = 'C' WHERE rdi_mte_serie = ? "
                "AND rdi_mte_seq = ? AND rdi_seq = ?",
                {dev[0], dev[1], m[c_dev_rdi]});
    }
    if (t.sqlcode < 0) return db_message(failure);
  }
  step.release();
  if (t.sqlcode != 0) return db_message(failure);
  return "";
}

std::string u_nv_caixa::uof_cancelar_smm(OptLong p_nmteserie, OptLong p_nmteseq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return "Cancelamento não realizado.";
  const db::Params key{lv(*p_nmteserie), lv(*p_nmteseq)};
  db::Savepoint step(t, "sp_caixa_cancelar_smm");
  if (!step.ok()) return db_message("Erro na atualização do movimento de caixa (smm).");
  db::Row row;
  Rows r = query_one(s, "SELECT mte_status, mte_tipo, mte_ind_copartic FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na atualização do movimento de caixa (smm).");
  if (r == Rows::none) return "Cancelamento não realizado.";
  const std::string status = opt_str(row[0]).value_or("");
  const std::string tipo = opt_str(row[1]).value_or("");
  const bool copartic = opt_str(row[2]).value_or("") == "S";
  if (status != "X" && status != "P") return "Cancelamento não realizado.";
  auto with_text = [&](const std::string& msg) { return msg + " \n" + t.sqlerrtext; };

  // The claim: from the status read to "A", one row.
  t.execute("UPDATE mte SET mte_status = 'A' WHERE mte_serie = ? AND mte_seq = ? AND mte_status = ?",
            {key[0], key[1], rt::Value::string(status)});
  if (t.sqlcode < 0) return with_text("Erro na atualização do movimento de caixa (smm).");
  if (t.sqlnrows != 1) return claimed_elsewhere;

  if (is_aitx(tipo)) {
    r = query_one(s, "SELECT DISTINCT smm_pac_reg FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? "
                     "AND smm_pac_reg IS NOT NULL ORDER BY smm_pac_reg",
                  key, row);
    if (r == Rows::error) return with_text("Erro na atualização dos itens da(s) OS(s).");
    const rt::Value pac = r == Rows::none ? rt::Value::null(rt::Kind::Long) : row[0];
    if ((tipo == "I" || tipo == "X") && !copartic) {
      t.execute("UPDATE cth SET cth_status = 'L' WHERE cth_pac_reg = ? AND EXISTS (SELECT 1 FROM smm WHERE "
                "smm_pac_reg = cth.cth_pac_reg AND smm_hsp_num = cth.cth_hsp_num AND smm_cth_num = cth.cth_num "
                "AND smm_mte_serie = ? AND smm_mte_seq = ?)",
                {pac, key[0], key[1]});
      if (t.sqlcode < 0) return with_text("Erro na atualização do status da conta hospitalar.");
    }
    t.execute("UPDATE osm SET osm_status = 'I' WHERE osm_pac = ? AND osm_status = 'F' AND EXISTS (SELECT 1 FROM smm "
              "WHERE smm_osm_serie = osm.osm_serie AND smm_osm = osm.osm_num AND smm_mte_serie = ? AND smm_mte_seq = ?)",
              {pac, key[0], key[1]});
    if (t.sqlcode < 0) return with_text("Erro na atualização dos itens da(s) OS(s).");
    t.execute("UPDATE smm SET smm_mte_serie = NULL, smm_mte_seq = NULL, smm_sfat = 'A' WHERE smm_mte_serie = ? "
              "AND smm_mte_seq = ?",
              key);
    if (t.sqlcode < 0) return with_text("Erro na atualização dos itens da(s) OS(s).");
  } else if (tipo == "E") {
    t.execute("UPDATE ext SET ext_mte_serie = NULL, ext_mte_seq = NULL WHERE ext_mte_serie = ? AND ext_mte_seq = ?",
              key);
    if (t.sqlcode < 0) return db_message("Erro na atualização das glosas pendentes.");
  }
  step.release();
  if (t.sqlcode != 0) return with_text("Erro na atualização do movimento de caixa (smm).");
  return "";
}

std::string u_nv_caixa::uof_cancelar_entrar_caixa(OptLong p_nmteserie, OptLong p_nmteseq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return not_found;
  const std::int32_t serie = *p_nmteserie, seq = *p_nmteseq;
  const db::Params key{lv(serie), lv(seq)};
  db::Row row;
  Rows r = query_one(s,
                     "SELECT mte_mcc_serie_caixa, mte_mcc_lote_caixa, mte_recepcao, mte_resp_nome, mte_pac_reg, "
                     "mte_cpg_serie_troco, mte_cpg_num_troco, mte_usr_login FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na atualização da movimentação.");
  if (r == Rows::none) return not_found;
  if (row[1].is_null()) return "";  // never posted to the till
  const db::Row m = row;
  const db::Params lot{m[0], m[1]};
  const std::int32_t lot_serie = opt_long(m[0]).value_or(0), lot_num = opt_long(m[1]).value_or(0);
  db::Savepoint step(t, "sp_caixa_cancelar_caixa");
  if (!step.ok()) return db_message("Erro na atualização da movimentação.");

  // The claim (the lot read must still be the payment's), with the payment's new state.
  t.execute("UPDATE mte SET mte_mcc_serie_caixa = NULL, mte_mcc_lote_caixa = NULL, mte_cpg_serie_troco = NULL, "
            "mte_cpg_num_troco = NULL, mte_status = 'W' WHERE mte_serie = ? AND mte_seq = ? "
            "AND mte_mcc_serie_caixa = ? AND mte_mcc_lote_caixa = ?",
            {key[0], key[1], m[0], m[1]});
  if (t.sqlcode < 0) return db_message("Erro na atualização da movimentação.");
  if (t.sqlnrows != 1) return claimed_elsewhere;

  auto conta = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  conta->uof_set_login_remoto(opt_str(m[7]));

  // 1. At the reception: what it forwarded to tills and they rendered goes back from the
  // reception's account (the lot's destination, its last entry) to each till.
  if (opt_str(m[2]).value_or("") == "R") {
    r = query_one(s, "SELECT mcc_ccr FROM mcc WHERE mcc_serie = ? AND mcc_lote = ? ORDER BY mcc_seq DESC", lot, row);
    if (r == Rows::error) return db_message("Erro na leitura do lote do caixa.");
    const OptStr recepcao = r == Rows::none ? OptStr() : opt_str(row[0]);
    std::vector<db::Row> tills;
    if (!all_rows(t,
                  "SELECT rdi_ccr_caixa, SUM(rdi_valor) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? "
                  "AND rdi_recepcao = 'C' AND rdi_resgate_especie IS NULL AND rdi_mcc_serie_dep IS NULL "
                  "AND rdi_mcc_lote_presta IS NOT NULL GROUP BY rdi_ccr_caixa ORDER BY rdi_ccr_caixa",
                  key, tills))
      return db_message("Erro na leitura dos itens enviados ao caixa.");
    Decimal total;
    for (const db::Row& till : tills) total += opt_dec(till[1]).value_or(Decimal());
    if (recepcao && !tills.empty() && total > Decimal()) {
      OptStr obs = opt_str(m[3]);
      if (!obs) {
        r = query_one(s, "SELECT pac_nome FROM pac WHERE pac_reg = ?", {m[4]}, row);
        if (r == Rows::error) return db_message("Erro na leitura do paciente.");
        if (r == Rows::one) obs = opt_str(row[0]);
      }
      const DateTime now = f_server_datetime(s);
      conta->i_nmccloteestorno = f_contador(s, "MCC", now.date.year - 1900);
      const std::int32_t entries_lot = f_contador(s, "MCC", lot_serie);
      conta->uof_set_mcc_serie(lot_serie);
      std::string classe = f_busca_dupla_ini(s, "TESOUR", "CFO_ESTORN", "TESOUR", "CFO_ESTORN", "99999");
      if (classe == "N") classe = "99999";
      const std::string doc = std::to_string(serie) + "." + std::to_string(seq);
      const std::string compet = yyyymm(now);
      auto post = [&](const OptStr& account, const Decimal& deb, const Decimal& cre) {
        return conta->uof_insere_mcc(account, entries_lot, doc, now, compet, std::string("R"), deb, cre, classe, obs,
                                     OptStr(), OptStr(), OptLong());
      };
      if (!post(recepcao, total, Decimal())) return conta->uof_get_remote_msg();
      for (const db::Row& till : tills)
        if (!post(opt_str(till[0]), Decimal(), opt_dec(till[1]).value_or(Decimal()))) return conta->uof_get_remote_msg();
    }
  }

  // 2. The till lot.
  conta->i_nseq = 0;
  if (!conta->uof_apaga_mcc(lot_serie, lot_num)) return conta->uof_get_remote_msg();
  i_nmccloteestorno = conta->i_nmccloteestorno;
  log_entry("u_nv_caixa.uof_cancelar_entrar_caixa:114", serie, seq, ", mte_status = 'W'");

  // 4. The change payable: its entry's lot, its instalments, the payable.
  if (!m[6].is_null()) {
    const db::Params cpg{m[5], m[6]};
    std::vector<db::Row> lots;
    if (!all_rows(t,
                  "SELECT DISTINCT mcc_serie, mcc_lote FROM mcc WHERE mcc_cpg_serie = ? AND mcc_cpg_num = ? "
                  "ORDER BY mcc_serie, mcc_lote",
                  cpg, lots))
      return db_message("Erro no cancelamento do compromisso do troco.");
    for (const db::Row& l : lots) {
      conta->i_nseq = 0;
      if (!conta->uof_apaga_mcc(opt_long(l[0]), opt_long(l[1]))) return conta->uof_get_remote_msg();
    }
    t.execute("DELETE FROM ipg WHERE ipg_cpg_serie = ? AND ipg_cpg_num = ?", cpg);
    if (t.sqlcode < 0) return db_message("Erro no cancelamento do compromisso do troco.");
    t.execute("DELETE FROM cpg WHERE cpg_serie = ? AND cpg_num = ?", cpg);
    if (t.sqlcode < 0) return db_message("Erro no cancelamento do compromisso do troco.");
  }
  step.release();
  if (t.sqlcode != 0) return db_message("Erro na atualização da movimentação.");
  return "";
}

std::string u_nv_caixa::uof_cancelar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return not_found;
  const db::Params key{lv(*p_nmteserie), lv(*p_nmteseq)};
  db::Row row;
  Rows r = query_one(s,
                     "SELECT mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_usr_login FROM mte WHERE mte_serie = ? "
                     "AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na exclusão dos lançamentos em conta.");
  if (r == Rows::none) return not_found;
  if (row[2].is_null()) return "";  // no note: no receipt movements
  const db::Row m = row;
  db::Savepoint step(t, "sp_caixa_cancelar_rdi");
  if (!step.ok()) return db_message("Erro na exclusão dos lançamentos em conta.");
  auto with_text = [&] { return "Erro na exclusão dos lançamentos em conta. \n" + t.sqlerrtext; };

  std::vector<db::Row> items;
  const std::int32_t only = p_nrdiseq.value_or(0);
  const bool ok = only == 0
                      ? all_rows(t,
                                 "SELECT rdi_seq, rdi_mns_serie, rdi_mns_num FROM rdi WHERE rdi_mte_serie = ? "
                                 "AND rdi_mte_seq = ? ORDER BY rdi_seq",
                                 key, items)
                      : all_rows(t,
                                 "SELECT rdi_seq, rdi_mns_serie, rdi_mns_num FROM rdi WHERE rdi_mte_serie = ? "
                                 "AND rdi_mte_seq = ? AND rdi_seq = ?",
                                 {key[0], key[1], lv(only)}, items);
  if (!ok) return with_text();
  std::shared_ptr<u_nv_fature> fature;
  for (const db::Row& item : items) {
    if (item[2].is_null()) continue;
    const db::Params mns{item[1], item[2]};
    r = query_one(s, "SELECT mns_ind_liberado FROM mns WHERE mns_serie = ? AND mns_num = ?", mns, row);
    if (r == Rows::error) return with_text();
    if (r == Rows::one && opt_str(row[0]).value_or("N") != "N") {
      if (!fature) {
        fature = s.create_as<u_nv_fature>("u_nv_fature");
        fature->uof_proc_remoto(opt_str(m[3]));
      }
      const std::string msg = fature->uof_cancelar_mns(opt_str(m[0]), opt_str(m[1]), opt_long(m[2]), opt_long(item[1]),
                                                       opt_long(item[2]));
      if (!msg.empty()) return "Erro no cancelamento dos lançamentos em conta (MNS). \n" + msg;
    }
    // The claim: the item still points to the movement read.
    t.execute("UPDATE rdi SET rdi_mns_serie = NULL, rdi_mns_num = NULL, rdi_lib_repasse = 'S' WHERE rdi_mte_serie = ? "
              "AND rdi_mte_seq = ? AND rdi_seq = ? AND rdi_mns_serie = ? AND rdi_mns_num = ?",
              {key[0], key[1], item[0], item[1], item[2]});
    if (t.sqlcode < 0) return with_text();
    if (t.sqlnrows != 1) return claimed_elsewhere;
    t.execute("DELETE FROM mns WHERE mns_serie = ? AND mns_num = ?", mns);
    if (t.sqlcode < 0) return with_text();
  }
  step.release();
  if (t.sqlcode != 0) return with_text();
  return "";
}

std::string u_nv_caixa::uof_cancelar_mte(OptLong p_nmteserie, OptLong p_nmteseq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return not_found;
  const db::Params key{lv(*p_nmteserie), lv(*p_nmteseq)};
  db::Row row;
  Rows r = query_one(s,
                     "SELECT mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_status, mte_usr_login FROM mte "
                     "WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na atualização do movimento de caixa. (mte)");
  if (r == Rows::none) return not_found;
  const db::Row m = row;
  const db::Params note{m[0], m[1], m[2]};
  db::Savepoint step(t, "sp_caixa_cancelar_mte");
  if (!step.ok()) return db_message("Erro na atualização do movimento de caixa. (mte)");

  bool exists = false;
  std::string nfs_status;
  if (!m[2].is_null()) {
    r = query_one(s, "SELECT nfs_status FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?", note, row);
    if (r == Rows::error) return db_message("Erro na atualização do movimento de caixa. (nfs)");
    exists = r == Rows::one;
    if (exists) nfs_status = opt_str(row[0]).value_or("");
  }
  // An open note has nothing in billing to undo.
  if (!(exists && nfs_status == "A")) {
    auto fature = s.create_as<u_nv_fature>("u_nv_fature");
    fature->uof_proc_remoto(opt_str(m[4]));
    const std::string msg = fature->uof_cancelar_nf(opt_str(m[0]), opt_str(m[1]), opt_long(m[2]));
    if (!msg.empty()) return "Erro no cancelamento da nota fiscal. \n" + msg;
  }
  // The claim: from the status read to "P", one row.
  t.execute("UPDATE mte SET mte_nfs_tipo = NULL, mte_nfs_serie = NULL, mte_nfs_numero = NULL, mte_status = 'P' "
            "WHERE mte_serie = ? AND mte_seq = ? AND COALESCE(mte_status, '') = ?",
            {key[0], key[1], rt::Value::string(opt_str(m[3]).value_or(""))});
  if (t.sqlcode < 0) return db_message("Erro na atualização do movimento de caixa. (mte)");
  if (t.sqlnrows != 1) return claimed_elsewhere;
  if (exists) {
    t.execute("DELETE FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?", note);
    if (t.sqlcode < 0) return db_message("Erro na atualização do movimento de caixa. (nfs)");
  }
  step.release();
  if (t.sqlcode != 0) return db_message("Erro na atualização do movimento de caixa. (mte)");
  return "";
}

}  // namespace quorin
