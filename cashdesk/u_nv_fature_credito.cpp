// u_nv_fature: the credits a receipt movement uses and the inter-company settlement of a
// movement (u_nv_fature.h). A credit is an entry of the insurers' deposit account booked before
// anyone knew which note it paid; a receipt consumes the credits linked to it (idc), which changes
// their class and moves the amount on the deposit account from the credit's insurer to the note's.
// The settlement moves a movement's balance between the accounts of the company groups involved.
//
// Each function is one step of the caller's unit inside its own savepoint: it commits nothing,
// and a refusal or failure leaves the caller's tables as they were. Not the processing of the
// movement itself.
#include "base/date_time.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/format.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

namespace {

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", d.date.year, d.date.month);
  return buf;
}

// The note of a movement and its sector's company group.
struct MovementNote {
  std::optional<std::string> tipo, serie, mns_tipo, insurer, sector, group;
  std::optional<std::int32_t> num, company;
};

Rows read_movement_note(rt::Session& s, std::optional<std::int32_t> serie, std::optional<std::int32_t> num,
                        MovementNote& m) {
  db::Row row;
  const Rows r = query_one(s,
                           "SELECT mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_tipo, nfs_emp_codigo, nfs_emp_cod, "
                           "nfs_str_cod FROM mns LEFT JOIN nfs ON nfs_tipo = mns_nfs_tipo AND nfs_serie = "
                           "mns_nfs_serie AND nfs_numero = mns_nfs_numero WHERE mns_serie = ? AND mns_num = ?",
                           {long_value(serie), long_value(num)}, row);
  if (r != Rows::one) return r;
  m.tipo = opt_str(row[0]), m.serie = opt_str(row[1]), m.num = opt_long(row[2]), m.mns_tipo = opt_str(row[3]);
  m.insurer = opt_str(row[4]), m.company = opt_long(row[5]), m.sector = opt_str(row[6]);
  if (query_one(s, "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ? AND (gcc_del_logica IS NULL OR gcc_del_logica <> 'S')",
                {str_value(m.sector, false)}, row) == Rows::one)
    m.group = opt_str(row[0]);
  return Rows::one;
}

}  // namespace

std::string u_nv_fature::uof_atualizar_credito_gera_mcc(
    OptLong p_nserie, OptLong p_nlote, uof_conta_corrente& p_uo_nv_conta, const OptStr& p_sdoc, const OptDt& p_dthoje,
    const OptStr& p_scnvold, const OptStr& p_sobsold, const OptStr& p_scnvcod, const OptStr& p_sobs,
    const OptDec& p_nvalor, bool p_bbaixar, const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
    OptLong p_nmnsserie, OptLong p_nmnsnum) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_fature_cre_mcc");
  if (!step.ok()) return uof_erro_sql(std::string("Erro no lançamento do crédito."));
  const OptStr first = p_bbaixar ? OptStr(i_scfoid) : OptStr(i_scforec);
  const OptStr second = p_bbaixar ? OptStr(i_scforec) : OptStr(i_scfoid);
  // The deposit account: the only one, or the one of the note's group.
  db::Row row;
  Rows r = query_one(s, "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'D' AND ccr_tipo = 8",
                     {}, row);
  if (r == Rows::several) {
    MovementNote m;
    read_movement_note(s, p_nmnsserie, p_nmnsnum, m);
    r = query_one(s,
                  "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'D' AND ccr_tipo = 8 "
                  "AND ccr_gcc_cod = ?",
                  {str_value(m.group, false)}, row);
  }
  if (r != Rows::one) {
    const std::string status = r == Rows::none ? "100" : r == Rows::several ? "-1" : std::to_string(t.sqlcode);
    return "Não foi possível identificar a conta de depósito de convênio (TCC_TIPO=D). (" + status + ") \n" +
           (r == Rows::error ? t.sqlerrtext : std::string());
  }
  const std::string account = row[0].to_string();
  OptStr mns_tipo;
  if (query_one(s, "SELECT mns_tipo FROM mns WHERE mns_serie = ? AND mns_num = ?",
                {long_value(p_nmnsserie), long_value(p_nmnsnum)}, row) == Rows::one)
    mns_tipo = opt_str(row[0]);
  r = query_one(s, "SELECT MAX(mcc_seq) FROM mcc WHERE mcc_serie = ? AND mcc_lote = ?",
                {long_value(p_nserie), long_value(p_nlote)}, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro no lançamento do crédito."));
  const std::int32_t seq = opt_long(row[0]).value_or(0) + 1;
  const DateTime when = p_dthoje.value_or(f_server_datetime(s));
  auto refused = [&] {
    const std::string msg = p_uo_nv_conta.uof_get_remote_msg();
    return msg.empty() ? "Erro no lançamento na conta: " + account + "." : msg;
  };
  p_uo_nv_conta.i_scnvcod = p_scnvold;
  if (!p_uo_nv_conta.uof_insere_mcc(account, p_nlote, seq, p_sdoc, p_scnvold, when, yyyymm(when), std::string("R"),
                                    p_nvalor, Decimal(), p_nserie, first, p_nnfsnum, p_snfstipo, p_snfsserie, when,
                                    p_sobsold, p_nmnsnum, p_nmnsserie, mns_tipo, std::nullopt, std::nullopt))
    return refused();
  p_uo_nv_conta.i_scnvcod = p_scnvcod;
  if (!p_uo_nv_conta.uof_insere_mcc(account, p_nlote, p_uo_nv_conta.i_nseq + 1, p_sdoc, p_scnvcod, when, yyyymm(when),
                                    std::string("R"), Decimal(), p_nvalor, p_nserie, second, p_nnfsnum, p_snfstipo,
                                    p_snfsserie, when, p_sobs, p_nmnsnum, p_nmnsserie, mns_tipo, std::nullopt,
                                    std::nullopt))
    return refused();
  step.release();
  return "";
}

std::string u_nv_fature::uof_atualizar_credito(OptLong p_nmnsserie, OptLong p_nmnsnum, const OptDec& p_nvalorliquido,
                                               OptLong p_nserie, OptLong p_nlote, uof_conta_corrente& p_uo_nv_conta) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_fature_credito");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização do crédito."));
  const std::string text = update_credits(p_nmnsserie, p_nmnsnum, p_nvalorliquido.value_or(Decimal()), p_nserie,
                                          p_nlote, p_uo_nv_conta);
  if (text.empty()) step.release();
  return text;
}

std::string u_nv_fature::update_credits(OptLong mns_serie, OptLong mns_num, const Decimal& bank, OptLong serie,
                                        OptLong lote, uof_conta_corrente& ledger) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  i_scfoid = f_busca_dupla_ini(s, "TESOUR", "CFO_CRE_ID", "TESOUR", "CFO_CRE_ID", "@");
  i_scforec = f_busca_ini(s, "TESOUR", "CFO_RECEB").value_or("");
  const std::string fat_id_cre = f_busca_dupla_ini(s, "FATURE", "FAT_ID_CRE", "FATURE", "FAT_ID_CRE", "N");
  MovementNote m;
  Rows r = read_movement_note(s, mns_serie, mns_num, m);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do crédito."));
  if (r != Rows::one) return "O movimento não foi encontrado.";
  const std::string tipo = m.tipo.value_or("");
  const bool applies = (fat_id_cre == "S" || fat_id_cre == tipo) && tipo != "NC";
  const std::string doc = m.num ? rt::left(std::to_string(*m.num), 10) : "0";
  db::Row row;
  OptStr insurer = m.insurer, name;
  if (insurer.value_or("") == "999") {
    if (query_one(s, "SELECT emp_nome_fantasia FROM emp WHERE emp_cod = ?", {long_value(m.company)}, row) == Rows::one)
      name = opt_str(row[0]);
    if (query_one(s, "SELECT MIN(cnv_cod) FROM cnv WHERE cnv_emp_cod = ?", {long_value(m.company)}, row) == Rows::one)
      insurer = opt_str(row[0]);
  } else if (query_one(s, "SELECT cnv_nome FROM cnv WHERE cnv_cod = ?", {str_value(insurer, false)}, row) ==
             Rows::one) {
    name = opt_str(row[0]);
  }

  // The movement's credits.
  struct Credit {
    std::int32_t serie = 0, lote = 0, seq = 0;
    OptStr cnv, obs;
    Decimal deb;
  };
  std::vector<Credit> credits;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT mcc_serie, mcc_lote, mcc_seq, mcc_cnv, mcc_obs, mcc_deb FROM mcc, idc WHERE mcc_serie = idc_mcc_serie "
        "AND mcc_lote = idc_mcc_lote AND mcc_seq = idc_mcc_seq AND idc_mns_serie = ? AND idc_mns_num = ? "
        "ORDER BY mcc_serie, mcc_lote, mcc_seq");
    t.open(c, {long_value(mns_serie), long_value(mns_num)});
    while (t.fetch(c, row)) {
      Credit k;
      k.serie = opt_long(row[0]).value_or(0), k.lote = opt_long(row[1]).value_or(0), k.seq = opt_long(row[2]).value_or(0);
      k.cnv = opt_str(row[3]), k.obs = opt_str(row[4]), k.deb = opt_dec(row[5]).value_or(Decimal());
      credits.push_back(k);
    }
    const bool failed = t.sqlcode < 0;
    t.close(c);
    if (failed) return uof_erro_sql(std::string("Erro na leitura dos créditos."));
  }
  auto key = [&](const Credit& k) {
    return db::Params{rt::Value::long_(k.serie), rt::Value::long_(k.lote), rt::Value::long_(k.seq)};
  };
  auto set_class = [&](const Credit& k, const std::string& cls, const std::string& failure) {
    t.execute("UPDATE mcc SET mcc_cfo_cod = ?, mcc_doc = ? WHERE mcc_serie = ? AND mcc_lote = ? AND mcc_seq = ?",
              {rt::Value::string(cls), rt::Value::string(doc), key(k)[0], key(k)[1], key(k)[2]});
    return t.sqlcode != 0 ? uof_erro_sql(failure) : std::string();
  };
  const DateTime now = f_server_datetime(s);
  const std::string company = m.company ? std::to_string(*m.company) : std::string();
  const std::string partial_list = f_busca_dupla_ini(s, "TESOUR", "EMP_BXA_LC", "TESOUR", "EMP_BXA_LC", "");
  const bool partial =
      partial_list == "T" || (";" + partial_list + ";").find(";" + company + ";") != std::string::npos;
  std::string text;
  if (partial) {
    if (credits.empty() && applies) return "Crédito não identificado.";
    Decimal remaining = bank;
    for (std::size_t i = 0; i < credits.size(); ++i) {
      const Credit& k = credits[i];
      const std::string lot = std::to_string(k.lote);
      r = query_one(s,
                    "SELECT SUM(idc_valor) FROM idc WHERE idc_mcc_serie = ? AND idc_mcc_lote = ? AND idc_mcc_seq = ? "
                    "AND NOT (idc_mns_serie = ? AND idc_mns_num = ?)",
                    {key(k)[0], key(k)[1], key(k)[2], long_value(mns_serie), long_value(mns_num)}, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na leitura dos créditos."));
      const Decimal available = k.deb - opt_dec(row[0]).value_or(Decimal());
      Decimal take = remaining;
      if (available.round(2) < remaining.round(2)) {
        if (i + 1 == credits.size()) return "Valor de crédito identificado insuficiente.";
        take = available;
      }
      take = take.round(2);
      remaining -= take;
      t.execute("UPDATE idc SET idc_valor = ? WHERE idc_mcc_serie = ? AND idc_mcc_lote = ? AND idc_mcc_seq = ? AND "
                "idc_mns_serie = ? AND idc_mns_num = ?",
                {rt::Value::decimal(take), key(k)[0], key(k)[1], key(k)[2], long_value(mns_serie), long_value(mns_num)});
      if (t.sqlcode != 0)
        return uof_erro_sql("Erro na atualização do crédito, referente ao valor utilizado. (Lote " + lot + ")");
      r = query_one(s, "SELECT SUM(idc_valor) FROM idc WHERE idc_mcc_serie = ? AND idc_mcc_lote = ? AND idc_mcc_seq = ?",
                    key(k), row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na leitura dos créditos."));
      const Decimal used = opt_dec(row[0]).value_or(Decimal()).round(2);
      if (used > k.deb.round(2))
        return "O crédito do lote " + lot + " está com um valor recebido acumulado maior do que seu valor. \n" +
               "Valor Acumulado: " + dw::format_number(used, "#,###,##0.00") + " \nValor do Crédito: " +
               dw::format_number(k.deb, "#,###,##0.00");
      text = used < k.deb.round(2) ? set_class(k, i_scfoid, "Erro na atualização do crédito. (1:Lote " + lot + ")")
                                   : set_class(k, i_scforec, "Erro na atualização do crédito. (2:Lote " + lot + ")");
      if (!text.empty()) return text;
      text = uof_atualizar_credito_gera_mcc(serie, lote, ledger, doc, now, k.cnv, k.obs, insurer, name, take, true,
                                            m.tipo, m.serie, m.num, mns_serie, mns_num);
      if (!text.empty()) return text;
    }
  } else {
    if (applies) {
      Decimal sum;
      for (const Credit& k : credits) sum += k.deb;
      if (sum.round(2) != bank.round(2)) return "O valor do crédito não confere com o valor do recebimento.";
    }
    for (const Credit& k : credits) {
      const std::string lot = std::to_string(k.lote);
      r = query_one(s,
                    "SELECT 1 FROM idc WHERE idc_mcc_serie = ? AND idc_mcc_lote = ? AND idc_mcc_seq = ? AND NOT "
                    "(idc_mns_serie = ? AND idc_mns_num = ?)",
                    {key(k)[0], key(k)[1], key(k)[2], long_value(mns_serie), long_value(mns_num)}, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na leitura dos créditos."));
      if (r != Rows::none) return "Erro na atualização do crédito. O Lote " + lot + " já foi utilizado em outra baixa.";
      text = set_class(k, i_scforec, "Erro na atualização do crédito. (2:Lote " + lot + ")");
      if (!text.empty()) return text;
      text = uof_atualizar_credito_gera_mcc(serie, lote, ledger, doc, now, k.cnv, k.obs, insurer, name, k.deb, true,
                                            m.tipo, m.serie, m.num, mns_serie, mns_num);
      if (!text.empty()) return text;
    }
  }
  // The movement's own entries are reconciled as of its credits' earliest clearing date.
  if (!credits.empty()) {
    t.execute("UPDATE mcc SET mcc_concilia = 'S', mcc_dt_compensa = (SELECT MIN(c.mcc_dt_compensa) FROM mcc c, idc "
              "WHERE c.mcc_serie = idc_mcc_serie AND c.mcc_lote = idc_mcc_lote AND c.mcc_seq = idc_mcc_seq AND "
              "idc_mns_serie = ? AND idc_mns_num = ?) WHERE mcc_mns_serie = ? AND mcc_mns_num = ?",
              {long_value(mns_serie), long_value(mns_num), long_value(mns_serie), long_value(mns_num)});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização do crédito."));
  }
  return "";
}

std::string u_nv_fature::_uof_lanc_gcc_ger(OptLong p_nmnsserie, OptLong p_nmnsnum, const OptStr& p_sproced,
                                           OptLong p_nmccserie, OptLong p_nmcclote, OptLong /*p_nmccseq*/,
                                           const OptDt& p_dtmov, uof_conta_corrente& p_uo_nv_conta_corrente) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_fature_gcc_ger");
  if (!step.ok()) return uof_erro_sql(std::string("Erro no processamento de encontro de contas."));
  MovementNote m;
  if (read_movement_note(s, p_nmnsserie, p_nmnsnum, m) == Rows::error)
    return uof_erro_sql(std::string("Erro no processamento de encontro de contas."));
  db::Row row;
  const db::Params mns{long_value(p_nmnsserie), long_value(p_nmnsnum)};
  Rows r = query_one(s,
                     "SELECT COUNT(*) FROM mcc WHERE mcc_mns_serie = ? AND mcc_mns_num = ? AND mcc_tipo = 'R' AND "
                     "mcc_gcc_cod_ger IS NOT NULL AND (? IS NULL OR mcc_gcc_cod_ger <> ?)",
                     {mns[0], mns[1], str_value(m.group, false), str_value(m.group, false)}, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro no processamento de encontro de contas."));
  if (opt_long(row[0]).value_or(0) == 0) {
    step.release();
    return "";
  }
  struct Pair {
    std::string origin, payer;
    Decimal value;
  };
  std::vector<Pair> pairs;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT gcc_e_ccr_cod_origem, gcc_e_ccr_cod_pagante, SUM(mcc_cre - mcc_deb) AS valor FROM mcc, nfs, gcc, "
        "gcc_enc WHERE mcc_nfs_tipo = nfs_tipo AND mcc_nfs_serie = nfs_serie AND mcc_nfs_num = nfs_numero AND "
        "nfs_str_cod = gcc_str_cod AND mcc_mns_serie = ? AND mcc_mns_num = ? AND mcc_gcc_cod_ger <> gcc_cod AND "
        "mcc_tipo = 'R' AND gcc_cod = gcc_e_cod_pagante AND mcc_gcc_cod_ger = gcc_e_cod_origem "
        "GROUP BY gcc_e_ccr_cod_origem, gcc_e_ccr_cod_pagante ORDER BY gcc_e_ccr_cod_origem, gcc_e_ccr_cod_pagante");
    t.open(c, mns);
    while (t.fetch(c, row))
      pairs.push_back({opt_str(row[0]).value_or(""), opt_str(row[1]).value_or(""), opt_dec(row[2]).value_or(Decimal())});
    const bool failed = t.sqlcode < 0;
    const std::string why = t.sqlerrtext;
    t.close(c);
    if (failed) return "Erro no processamento de encontro de contas. \n" + why;
  }
  r = query_one(s, "SELECT MAX(mcc_seq) FROM mcc WHERE mcc_serie = ? AND mcc_lote = ?",
                {long_value(p_nmccserie), long_value(p_nmcclote)}, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro no processamento de encontro de contas."));
  std::int32_t seq = opt_long(row[0]).value_or(0);
  const DateTime mov = p_dtmov.value_or(f_server_datetime(s));
  const DateTime proc = f_server_datetime(s);
  const std::string doc = (p_nmnsserie ? std::to_string(*p_nmnsserie) : "") + "." +
                          (p_nmnsnum ? std::to_string(*p_nmnsnum) : "");
  const std::string cls = f_busca_dupla_ini(s, "TESOUR", "CFO_GCCENC", "TESOUR", "CFO_GCCENC", general_account);
  for (const Pair& p : pairs) {
    for (int side = 0; side < 2; ++side) {
      const std::string& account = side == 0 ? p.origin : p.payer;
      ++seq;
      p_uo_nv_conta_corrente.uof_set_proced(p_sproced);
      p_uo_nv_conta_corrente.i_nmccseqcontrap = side == 0 ? seq + 1 : seq - 1;
      if (!p_uo_nv_conta_corrente.uof_insere_mcc(
              account, p_nmcclote, seq, doc, std::nullopt, mov, yyyymm(mov), std::string("R"),
              side == 0 ? Decimal() : p.value, side == 0 ? p.value : Decimal(), p_nmccserie, cls, m.num, m.tipo,
              m.serie, proc, std::string("Encontro de Contas"), p_nmnsnum, p_nmnsserie, std::nullopt, std::nullopt,
              std::nullopt))
        return "Erro no lançamento em conta corrente (ENC:" + account + ").";
    }
  }
  step.release();
  return "";
}

}  // namespace quorin
