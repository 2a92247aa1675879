// u_nv_caixa: the till posting of a reception payment. It turns what the payment's items took in
// into one lot of ledger entries (the direct-receipt credit, the debits of the deposit, external,
// tax and receivables accounts and of the till or reception account), makes the change a payable
// to the patient with its ledger entry, and records the lot on the payment. One step of the
// caller's unit inside its own savepoint: a refusal or failure leaves every table as it was, and
// the lot is claimed by an update that must find the payment unposted. Not the account lookups
// (u_nv_caixa_contas.cpp) nor the ledger's own rules (uof_conta_corrente).
#include <cstdio>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/settings_lookup.h"
#include "base/u_nv_debugmessage.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/uof_conta_corrente.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

constexpr const char* no_account = "@";
constexpr const char* read_failure = "Erro na leitura do pagamento para a entrada no caixa.";

bool is_set(const std::optional<std::string>& s) { return s && !rt::trim(*s).empty(); }

std::string yyyymm(const rt::DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d", d.date.year, d.date.month);
  return text;
}

// Every row of `sql` into `rows`; false on a database error (sqlca keeps its texts).
bool till_rows(rt::Session& s, const std::string& sql, const db::Params& params, std::vector<db::Row>& rows) {
  db::Transaction& t = db::sqlca(s);
  rows.clear();
  db::Cursor c = t.declare_cursor(sql);
  t.open(c, params);
  if (t.sqlcode < 0) return false;
  db::Row row;
  while (t.fetch(c, row)) rows.push_back(row);
  if (t.sqlcode < 0) {
    const long code = t.sqlcode, dbcode = t.sqldbcode;
    const std::string text = t.sqlerrtext;
    t.close(c);
    t.sqlcode = code, t.sqldbcode = dbcode, t.sqlerrtext = text;
    return false;
  }
  t.close(c);
  return true;
}

// The account of type 8 whose account type is `tcc_tipo`, "@" unless exactly one.
std::string till_account_of_type(rt::Session& s, const char* tcc_tipo, bool& failed) {
  db::Row row;
  const Rows r = query_one(s,
                           "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE ccr_tipo = 8 AND tcc_tipo = ?",
                           {rt::Value::string(tcc_tipo)}, row);
  if (r == Rows::error) failed = true;
  if (r != Rows::one || !is_set(opt_str(row[0]))) return no_account;
  return *opt_str(row[0]);
}

}  // namespace

std::string u_nv_caixa::uof_entrar_caixa(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_stipo) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_caixa_entrar");
  if (!step.ok()) return db_message(read_failure);
  // Anything but an empty answer leaves through the savepoint's rollback (a run-time error too).
  std::string msg = post_till(p_nmteserie, p_nmteseq, p_stipo);
  if (!msg.empty()) {
    f_debug(s, "u_nv_caixa -> uof_entrar_caixa: " + msg);
    return msg;
  }
  step.release();
  if (t.sqlcode != 0) return db_message(read_failure);
  return "";
}

std::string u_nv_caixa::post_till(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_stipo) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_nmteserie || !p_nmteseq) return "O pagamento não foi informado.";
  const std::int32_t mte_serie = *p_nmteserie, mte_seq = *p_nmteseq;
  const db::Params key{rt::Value::long_(mte_serie), rt::Value::long_(mte_seq)};
  const std::string payment = std::to_string(mte_serie) + "." + std::to_string(mte_seq);

  // 1. The payment and its patient.
  db::Row row;
  Rows r = query_one(s,
                     "SELECT mte_tipo, mte_dthr, mte_resp_nome, mte_valor, mte_desconto, mte_juros, mte_mcc_serie_caixa, "
                     "mte_mcc_lote_caixa, mte_ind_pac_resp, mte_outros_ccr_receita, mte_outros_cfo_receita, "
                     "mte_osm_serie, mte_osm, mte_hsp_num, mte_cth_num, mte_rdi_mte_serie_dev, mte_rdi_mte_seq_dev, "
                     "mte_usr_login, mte_num_cgc, mte_fis_jur, pac_nome, pac_cpf, pac_fone "
                     "FROM mte LEFT JOIN pac ON pac_reg = mte_pac_reg WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message(read_failure);
  if (r == Rows::none) return "O pagamento " + payment + " não foi encontrado.";
  const db::Row mte = row;
  const std::string tipo = opt_str(mte[0]).value_or("");
  const std::optional<DateTime> dthr = opt_dt(mte[1]);
  const Decimal net =
      opt_dec(mte[3]).value_or(Decimal()) - opt_dec(mte[4]).value_or(Decimal()) + opt_dec(mte[5]).value_or(Decimal());
  const OptLong lot_serie = opt_long(mte[6]), lot_num = opt_long(mte[7]);
  const OptStr outros_ccr = blank_to_null(opt_str(mte[9])), outros_cfo = blank_to_null(opt_str(mte[10]));
  const std::string login = opt_str(mte[17]).value_or("");
  const std::string patient = opt_str(mte[20]).value_or("");
  auto text_of = [](const rt::Value& v) { return v.is_null() ? std::string() : v.to_string(); };

  // 2. Already posted: only the lot's debits are compared with the net.
  if (lot_num) {
    std::vector<db::Row> debits;
    if (!till_rows(s, "SELECT mcc_deb FROM mcc WHERE mcc_serie = ? AND mcc_lote = ?",
                   {long_value(lot_serie), rt::Value::long_(*lot_num)}, debits))
      return db_message(read_failure);
    Decimal posted;
    for (const db::Row& d : debits) posted += opt_dec(d[0]).value_or(Decimal());
    return posted.round(2) == net.round(2) ? "" : "Problema no fechamento dos valores.";
  }

  // 3. The receipt class.
  OptStr classe = tipo == "D" || tipo == "P" ? outros_cfo : OptStr();

  // 4. Deposit, items total and the change payable's numbers.
  const std::int32_t serie = f_server_datetime(s).date.year - 1900;
  OptStr dep_account;
  Decimal deposit, total, ext, imp, rec;
  OptLong cpg_serie, cpg_num, cpg_lote;
  auto draw_payable = [&] {
    cpg_serie = serie;
    cpg_num = f_contador(s, "CPG", serie);
    cpg_lote = f_contador(s, "MCC", serie);
  };
  std::vector<db::Row> items;
  if (!till_rows(s, "SELECT rdi_forma_pag, rdi_valor FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ?", key, items))
    return db_message(read_failure);
  Decimal uses;
  for (const db::Row& item : items) {
    const std::string forma = opt_str(item[0]).value_or("");
    const Decimal valor = opt_dec(item[1]).value_or(Decimal());
    if (forma == "U") uses += valor;
    else if (forma == "X") ext += valor;
    else if (forma == "I") imp += valor;
    else if (forma == "A") rec += valor;
  }
  const bool settles = tipo == "A" || tipo == "I" || tipo == "T" || tipo == "X" || tipo == "E";
  if (settles) {
    // 4.1 The deposits that name this payment, less their returned items; else its deposit uses.
    std::vector<db::Row> deps;
    if (!till_rows(s, "SELECT mte_outros_ccr_receita, mte_valor, mte_serie, mte_seq FROM mte WHERE mte_mte_serie_rec = ? "
                   "AND mte_mte_seq_rec = ? ORDER BY mte_serie, mte_seq",
                   key, deps))
      return db_message(read_failure);
    if (!deps.empty()) {
      for (const db::Row& d : deps) {
        if (!dep_account) dep_account = blank_to_null(opt_str(d[0]));
        deposit += opt_dec(d[1]).value_or(Decimal());
        std::vector<db::Row> returned;
        if (!till_rows(s, "SELECT rdi_valor FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_recepcao = 'D'",
                       {d[2], d[3]}, returned))
          return db_message(read_failure);
        for (const db::Row& ret : returned) deposit -= opt_dec(ret[0]).value_or(Decimal());
      }
    } else {
      std::vector<db::Row> used;
      if (!till_rows(s, "SELECT mte_outros_ccr_receita, udp_valor FROM udp JOIN mte ON mte_serie = udp_mte_serie_dep AND "
                     "mte_seq = udp_mte_seq_dep WHERE udp_mte_serie_quita = ? AND udp_mte_seq_quita = ? "
                     "ORDER BY udp_mte_serie_dep, udp_mte_seq_dep",
                     key, used))
        return db_message(read_failure);
      for (const db::Row& u : used) {
        if (!dep_account) dep_account = blank_to_null(opt_str(u[0]));
        deposit += opt_dec(u[1]).value_or(Decimal());
      }
    }
    // 4.2 The deposit-use items must add up to the deposit.
    if (uses.round(2) != deposit.round(2)) return "Erro no fechamento do valor de depósito.";
    // 4.3 The items total; above the net the change becomes a payable.
    for (const db::Row& item : items) total += opt_dec(item[1]).value_or(Decimal());
    if (total.round(2) > net.round(2)) draw_payable();
    // 4.4 The receipt class of settled accounts.
    std::string c = f_busca_dupla_ini(s, "TESOUR", "CFO_RECEB", "TESOUR", "CFO_RECEB", classe.value_or(""));
    c = f_busca_dupla_ini(s, "TESOUR", "CFO_REC_CX", "TESOUR", "CFO_REC_CX", c);
    classe = blank_to_null(OptStr(c));
  } else {
    total = net;
    if (tipo == "P") draw_payable();
  }

  // 5. The accounts of external, taxed and receivable items.
  bool failed = false;
  std::string ext_account = no_account, rec_account = no_account;
  if (!ext.round(10).is_zero() || !imp.round(10).is_zero()) ext_account = till_account_of_type(s, "X", failed);
  if (!rec.round(10).is_zero()) rec_account = till_account_of_type(s, "B", failed);
  if (failed) return db_message(read_failure);
  if (!ext.round(10).is_zero() && ext_account == no_account)
    return "Erro na identificação da conta de recebimento externo.";
  if (!imp.round(10).is_zero() && ext_account == no_account)
    return "Erro no identificação da conta de recebimento com imposto (X).";
  if (!rec.round(10).is_zero() && rec_account == no_account)
    return "Erro na identificação da conta de contas a receber.";

  // 6. The lot.
  const DateTime now = f_server_datetime(s);
  const std::int32_t lote = f_contador(s, "MCC", serie);
  const std::string compet = yyyymm(now);
  const std::string doc = rt::left(payment, 10);

  // 7. The observation: the patient when the patient pays, else the responsible person.
  const std::string ind_pac_resp = opt_str(mte[8]).value_or("");
  OptStr obs = rt::left(ind_pac_resp == "S" ? patient : text_of(mte[2]), 20);

  // 8. The direct-receipt account; other revenue of a 'D' account posts on that account, with the
  // insurer and name of the paying company.
  std::string receb = uof_get_conta_receb();
  OptStr conv = std::string();
  if (tipo == "O" && outros_ccr) {
    r = query_one(s, "SELECT tcc_tipo FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE ccr_cod = ?",
                  {rt::Value::string(*outros_ccr)}, row);
    if (r == Rows::error) return db_message(read_failure);
    if (r == Rows::one && opt_str(row[0]).value_or("") == "D") {
      receb = *outros_ccr;
      r = query_one(s,
                    "SELECT MAX(cnv_cod), MAX(emp_nome_fantasia) FROM emp JOIN cnv ON cnv_emp_cod = emp_cod "
                    "WHERE emp_cgc = ? AND ? = 'J'",
                    {mte[18], mte[19]}, row);
      if (r == Rows::error) {
        conv.reset();
      } else if (r == Rows::one && !row[0].is_null()) {
        conv = opt_str(row[0]);
        obs = row[1].is_null() ? OptStr() : OptStr(rt::left(row[1].to_string(), 50));
      } else {
        conv.reset();
        obs.reset();
      }
    }
  }

  // 9. The destination: the user's till or the payment's reception account.
  std::string dest = p_stipo.value_or("") == "C" ? uof_get_conta_caixa() : uof_get_conta_recepcao(mte_serie, mte_seq);
  if (dest.empty() || dest == no_account) return "A conta destino não foi devidamente parametrizada.";
  if (receb.empty() || receb == no_account) return "A conta de recebimento direto não foi devidamente parametrizada.";

  // 10. The class by type.
  OptStr uso_class;  // the deposit-use class
  r = query_one(s, "SELECT ccr_cfo_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'U'", {}, row);
  if (r == Rows::error) return db_message(read_failure);
  if (r == Rows::one) uso_class = blank_to_null(opt_str(row[0]));
  if (tipo == "C") {
    classe = uso_class;
  } else if (tipo == "D") {
    // The till that received the refunded payment's items, when there is one.
    r = query_one(s,
                  "SELECT DISTINCT rdi_ccr_caixa FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND "
                  "rdi_recepcao = 'C' AND rdi_mcc_lote_dep IS NULL",
                  {mte[15], mte[16]}, row);
    if (r == Rows::error) return db_message(read_failure);
    receb = r == Rows::one && is_set(opt_str(row[0])) ? *opt_str(row[0]) : dest;
    dest = outros_ccr.value_or("");
    const std::string dev = f_busca_dupla_ini(s, "CAIXA", "CFO_DEV_CA", "CAIXA", "CFO_DEV_CA", no_account);
    classe = dev == no_account || dev == general_account ? OptStr() : blank_to_null(OptStr(dev));
  } else if (tipo == "O") {
    classe = outros_cfo;
  }
  if (!is_set(classe)) {
    r = query_one(s, "SELECT ccr_cfo_cod FROM ccr WHERE ccr_cod = ?", {rt::Value::string(receb)}, row);
    if (r == Rows::error) return db_message(read_failure);
    classe = r == Rows::one ? blank_to_null(opt_str(row[0])) : OptStr();
  }
  if (!is_set(classe)) return "A classe de recebimento direto não foi devidamente parametrizada.";

  // 11. The entries of kind "R": the receipt and where the money that is not in the till went.
  auto l = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  l->uof_set_login_remoto(login);
  l->uof_set_mcc_serie(serie);
  const OptStr none;
  const std::optional<DateTime> when = dthr;
  auto post = [&](const std::string& account, const Decimal& deb, const Decimal& cre, const OptStr& cls) {
    return l->uof_insere_mcc(account, lote, doc, when, compet, std::string("R"), deb, cre, cls, obs, none, none,
                             OptLong());
  };
  auto refused = [&] {
    const std::string text = l->uof_get_remote_msg();
    return text.empty() ? std::string("Erro na entrada do pagamento no caixa.") : text;
  };
  if (tipo != "P") {
    if (!post(receb, Decimal(), total, classe)) return refused();
    if (deposit > Decimal()) {
      const std::string c =
          f_busca_dupla_ini(s, "CAIXA", "CFO_USO_CA", "CAIXA", "CFO_USO_CA", uso_class ? *uso_class : *classe);
      if (!post(dep_account.value_or(""), deposit, Decimal(), blank_to_null(OptStr(c)))) return refused();
    }
    if (ext > Decimal() && !post(ext_account, ext, Decimal(), classe)) return refused();
    if (imp.round(2) > Decimal() && !post(ext_account, imp, Decimal(), classe)) return refused();
    if (rec.round(2) > Decimal() && !post(rec_account, rec, Decimal(), classe)) return refused();
  }

  // 12. The destination entry, the change payable or an empty destination entry.
  r = query_one(s, "SELECT ccr_tipo FROM ccr WHERE ccr_cod = ?", {rt::Value::string(dest)}, row);
  if (r == Rows::error) return db_message(read_failure);
  const std::int32_t dest_tipo = r == Rows::one ? opt_long(row[0]).value_or(0) : 0;
  const Decimal net2 = net.round(2), dep2 = deposit.round(2), total2 = total.round(2);
  const Decimal outside = deposit + ext + rec + imp;
  if (net2 >= dep2 && total2 <= net2 && tipo != "P") {
    l->i_bforcezero = true;
    if (!conv || *conv != "999") l->i_scnvcod = conv;
    if (!post(dest, net - outside, Decimal(), classe)) return refused();
    const std::int32_t entry = l->i_nseq;
    // The closing test only decides the reconciliation of the entry already written: an account
    // the ledger posts on without that test (types other than 1 and 2) keeps its entries when the
    // test finds it closed, and its entry stays unreconciled.
    if (!l->uof_testar_caixa_fechado(dest, when) && dest_tipo != 2) {
      if (!l->uof_conciliar(serie, lote, entry, when, when, true)) return refused();
    }
    l->i_bforcezero = false;
  } else if (total2 > net2 || tipo == "P") {
    OptStr cpg_obs;
    const std::string pac = "Paciente: " + patient;
    if (tipo == "A") cpg_obs = pac + " - OS: " + text_of(mte[11]) + "." + text_of(mte[12]);
    else if (tipo == "T") cpg_obs = pac + " - Tratamento: " + text_of(mte[13]);
    else if (tipo == "I") cpg_obs = pac + " - IH: " + text_of(mte[13]) + " - Conta: " + text_of(mte[14]);
    else if (tipo == "X" || tipo == "P") cpg_obs = pac;
    Decimal parcela;
    if (tipo == "P") {
      parcela = net.round(2);
    } else {
      parcela = (total - net).round(2);
      if (!post(dest, total - outside, Decimal(), classe)) return refused();
    }
    // The company group: the login's, else the account's, else the default group.
    OptStr gcc;
    if (s.find_class("ucom_util")) {
      rt::ObjectRef util = s.create("ucom_util");
      const rt::Value v = util->invoke("uof_definir_empresa", {rt::Value::string(login)});
      if (!v.is_null()) gcc = blank_to_null(OptStr(v.to_string()));
    }
    if (!gcc) {
      r = query_one(s, "SELECT ccr_gcc_cod FROM ccr WHERE ccr_cod = ? AND ccr_gcc_cod IS NOT NULL",
                    {rt::Value::string(tipo == "D" ? receb : dest)}, row);
      if (r == Rows::error) return db_message(read_failure);
      if (r == Rows::one) gcc = blank_to_null(opt_str(row[0]));
    }
    if (!gcc) {
      r = query_one(s, "SELECT gcc_cod FROM gcc WHERE gcc_default = 'S'", {}, row);
      if (r == Rows::error) return db_message(read_failure);
      if (r != Rows::none) gcc = blank_to_null(opt_str(row[0]));
    }
    std::string export_flag = f_busca_dupla_ini(s, "TESOUR", "TROCO_PROV", "TESOUR", "TROCO_PROV", "N");
    if (export_flag != "N" && export_flag != "S" && export_flag != "C") export_flag = "N";
    const rt::Value export_value =
        export_flag == "S" ? rt::Value::null(rt::Kind::String) : rt::Value::string(export_flag);
    const std::string colig = f_busca_dupla_ini(s, "TESOUR", "COLIG_DEF", "TESOUR", "COLIG_DEF", "?");
    const OptStr colig_cod = colig == "?" || (gcc && colig == *gcc) ? OptStr() : OptStr(colig);
    const auto passivo = parse_long(f_busca_dupla_ini(s, "TESOUR", "CCT_P_TROC", "TESOUR", "CCT_P_TROC", "0"));
    const rt::Value passivo_value =
        passivo && *passivo != 0 ? rt::Value::long_(*passivo) : rt::Value::null(rt::Kind::Long);
    const rt::Value at = rt::Value::datetime(now);
    t.execute("INSERT INTO cpg (cpg_serie, cpg_num, cpg_tipo_compromisso, cpg_dt_reg, cpg_dt_doc_emiss, cpg_dt_contab, "
              "cpg_psv_cod, cpg_emp_cod, cpg_fis_jur, cpg_doc, cpg_credor, cpg_cic_rg, cpg_fone, cpg_tot_parc, "
              "cpg_yymm_competencia, cpg_pagamento, cpg_gcc_cod, cpg_obs, cpg_adianta_perc_pg, cpg_export_contab, "
              "cpg_cct_cod_passivo) VALUES (?, ?, 'U', ?, ?, ?, 0, 0, 'F', ?, ?, ?, ?, 1, ?, '9998', ?, ?, 100, ?, ?)",
              {long_value(cpg_serie), long_value(cpg_num), at, at, at, rt::Value::string(doc),
               rt::Value::string(rt::left(patient, 40)), rt::Value::string(rt::left(text_of(mte[21]), 16)),
               rt::Value::string(rt::left(text_of(mte[22]), 14)), rt::Value::string(compet), str_value(gcc, true),
               str_value(cpg_obs, false), export_value, passivo_value});
    if (t.sqlcode != 0) throw f_create_runtime_error(s, db_message("Erro na geração do compromisso a pagar."));
    t.execute("INSERT INTO ipg (ipg_cpg_serie, ipg_cpg_num, ipg_parc, ipg_dt_vcto, ipg_dt_pgto, ipg_valor, ipg_status, "
              "ipg_valor_multa, ipg_valor_complemento, ipg_iss, ipg_irrf, ipg_inss, ipg_valor_ad, ipg_imp_pis, "
              "ipg_imp_cofins, ipg_imp_cssl, ipg_gcc_cod_colig) VALUES (?, ?, 1, ?, ?, ?, 'R', 0, 0, 0, 0, 0, 0, 0, "
              "0, 0, ?)",
              {long_value(cpg_serie), long_value(cpg_num), at, at, rt::Value::decimal(parcela),
               str_value(colig_cod, true)});
    if (t.sqlcode != 0) throw f_create_runtime_error(s, db_message("Erro na geração da parcela de adiantamento."));
    // The change entry, in the payable's own lot.
    l->i_nseq = 0;
    const std::string troco = f_busca_dupla_ini(s, "CAIXA", "CCR_TROCO", "CAIXA", "CCR_TROCO", receb);
    const std::string troco_cfo = f_busca_dupla_ini(s, "CAIXA", "CFO_TROCO", "CAIXA", "CFO_TROCO", *classe);
    if (!l->uof_insere_mcc(troco, cpg_lote, doc, now, compet, std::string("P"), parcela, Decimal(),
                           blank_to_null(OptStr(troco_cfo)), patient, cpg_serie, cpg_num, 1))
      return refused();
  } else {
    l->i_bforcezero = true;
    if (!post(dest, Decimal(), Decimal(), classe)) return refused();
    l->i_bforcezero = false;
  }

  // 13. The posting on the payment, claimed: only a payment still without a till lot.
  t.execute("UPDATE mte SET mte_mcc_serie_caixa = ?, mte_mcc_lote_caixa = ?, mte_recepcao = ?, "
            "mte_cpg_serie_troco = ?, mte_cpg_num_troco = ?, mte_status = 'D' "
            "WHERE mte_serie = ? AND mte_seq = ? AND mte_mcc_lote_caixa IS NULL",
            {rt::Value::long_(serie), rt::Value::long_(lote), str_value(p_stipo, false), long_value(cpg_serie),
             long_value(cpg_num), key[0], key[1]});
  if (t.sqlcode != 0) throw f_create_runtime_error(s, db_message("Erro na atualização do movimento de caixa."));
  if (t.sqlnrows != 1) return "O pagamento " + payment + " já foi lançado no caixa por outra sessão.";
  return "";
}

}  // namespace quorin
