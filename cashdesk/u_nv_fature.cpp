// u_nv_fature: creation, remote mode, the shared helpers, the origin lookups and the note helpers
// (u_nv_fature.h). The provider split is in u_nv_fature_rateio.cpp.
#include "cashdesk/u_nv_fature.h"

#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "base/u_nv_debugmessage.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

QUORIN_CLASS(u_nv_fature, platform::rt::Object) {
  using T = u_nv_fature;
  c.property("login", &T::login);
  c.property("i_bremoto", &T::i_bremoto);
  c.property("i_nmcccasas", &T::i_nmcccasas);
  c.property("i_bprocrateio", &T::i_bprocrateio);
  c.property("i_bprintedos", &T::i_bprintedos);
  c.property("i_btaxaadm", &T::i_btaxaadm);
  c.property("i_sfiltro", &T::i_sfiltro);
  c.property("i_dwlog", &T::i_dwlog);
  c.property("i_breprocmte", &T::i_breprocmte);
  c.property("nvalormns", &T::nvalormns);
  c.property("s_susadse", &T::s_susadse);
  c.function("uof_proc_remoto", &T::uof_proc_remoto, {"p_login"});
  c.function("uof_set_login_remoto", &T::uof_set_login_remoto, {"p_login"});
  c.function("uof_config_pre_fatura", &T::uof_config_pre_fatura, {"p_btaxaadm", "p_bprintedos", "p_bprocrateio"});
  c.function("uof_faturar_oss_nao_impressas", &T::uof_faturar_oss_nao_impressas, {});
  c.function("uof_get_msg_honseq", &T::uof_get_msg_honseq, {});
  c.function("uof_registrar_mte", &T::uof_registrar_mte, {"p_nmteserie", "p_nmteseq"});
  c.function("uof_define_hon_seq", &T::uof_define_hon_seq,
             {"p_npsvcod", "p_nauxpsvcod", "p_ssmktipo", "p_ssmkcod", "p_sstrcod", "p_sstrsolic", "p_scnvcod",
              "p_dtosm", "p_sorigem", "p_npsvsolic"});
  {
    using S = const T::OptStr&;
    using L = T::OptLong;
    using Dt = const T::OptDt&;
    c.function("uof_define_str_exe",
               static_cast<L (T::*)(L, S, S, T::OptStr&, S, S, Dt, L, S, S, S, S)>(&T::uof_define_str_exe),
               {"p_npsvcod", "p_ssmktipo", "p_ssmkcod", "p_sstrcod", "p_sstrsolic", "p_scnvcod", "p_dtosm",
                "p_npsvsolic", "p_scidtip", "p_scidcod", "p_sctftipo", "p_sctfcod"});
    c.function("uof_define_str_exe",
               static_cast<L (T::*)(L, S, S, T::OptStr&, S, S, Dt, L, S, S)>(&T::uof_define_str_exe),
               {"p_npsvcod", "p_ssmktipo", "p_ssmkcod", "p_sstrcod", "p_sstrsolic", "p_scnvcod", "p_dtosm",
                "p_npsvsolic", "p_scidtip", "p_scidcod"});
    c.function("uof_define_str_exe", static_cast<std::int32_t (T::*)(L, L, L)>(&T::uof_define_str_exe),
               {"p_nosmserie", "p_nosmnum", "p_nsmmnum"});
  }
  c.function("uof_define_origem", &T::uof_define_origem, {"p_nosmmreq", "p_npacreg", "p_nhspnum"});
  c.function("uof_define_origem_x", &T::uof_define_origem_x,
             {"p_nosmmreq", "p_npacreg", "p_nhspnum", "p_nosmserie", "p_nosmnum"});
  c.function("uof_processar_rdi", &T::uof_processar_rdi, {"p_nmteserie", "p_nmteseq", "p_nrdiseq"});
  c.function("uof_processar_nf", &T::uof_processar_nf, {"p_snfstipo", "p_snfsserie", "p_nnfsnum"});
  c.function("uof_cancelar_nf", &T::uof_cancelar_nf, {"p_snfstipo", "p_snfsserie", "p_nnfsnum"});
  c.function("uof_cancelar_nota", &T::uof_cancelar_nota, {"p_nfatserie", "p_nfatnum"});
  c.function("uof_get_msg_nota", &T::uof_get_msg_nota, {});
  c.property("i_progresso", &T::i_progresso);
  c.function("uof_processar_pre_fatura", &T::uof_processar_pre_fatura, {"p_nfatserie", "p_nfatnum"});
  c.function("uof_processar_pre_fatura_lab", &T::uof_processar_pre_fatura_lab, {"p_nfatserie", "p_nfatnum"});
  c.function("uof_cancelar_fat", &T::uof_cancelar_fat, {"p_nfatserie", "p_nfatnum", "p_bapenasproc"});
  c.function("uof_cancelar_pre_fatura", &T::uof_cancelar_pre_fatura, {"p_nfatserie", "p_nfatnum"});
  c.function("uof_fat_pacote_sus", &T::uof_fat_pacote_sus,
             {"p_npacreg", "p_nhspnum", "p_ncthnum", "p_spacote", "p_ssmktipo", "p_ssmkcod", "p_nvalor"});
  c.function("uof_conta_destino", &T::uof_conta_destino, {"p_stipomov"});
  c.function("uof_gera_tmp_mns", &T::uof_gera_tmp_mns, {"p_nmnsserie", "p_nmnsnum", "p_dsn_mns"});
  c.function("uof_movimentar_nf", &T::uof_movimentar_nf,
             {"p_snfstipo", "p_snfsserie", "p_nnfsnum", "p_nmnsserie", "p_nmnsnum"});
  c.function("uof_cancelar_mns", &T::uof_cancelar_mns,
             {"p_snfstipo", "p_snfsserie", "p_nnfsnum", "p_nmnsserie", "p_nmnsnum"});
  c.function("uof_get_valor_nf", &T::uof_get_valor_nf,
             {"p_snfstipo", "p_snfsserie", "p_nnfsnum", "p_nvalornota", "p_nvalorliq"});
  c.function("uof_teste_repasse", &T::uof_teste_repasse, {"p_dtbase"});
  c.function("uof_verificar_valor", &T::uof_verificar_valor,
             {"p_snfstipo", "p_snfsserie", "p_nnfsnum", "p_nmnsserie", "p_nmnsnum", "p_npacreg",
              "p_nvalorrecebido", "p_nvalorglosa", "p_nvalortotal"});
}

void u_nv_fature::constructor() {
  rt::Session& s = session();
  login = f_get_login(s);
  i_nmcccasas = parse_long(f_busca_dupla_ini(s, "FATURE", "MCC_CASAS", "FATURE", "MCC_CASAS", "2")).value_or(2);
  repair_fee_rules();
}

// Fee rules written before the optional conditions existed get their neutral values. Each
// statement is side work of its own unit: it never commits or rolls back the caller's work, and
// its failure goes to the debug output instead of stopping the creation.
void u_nv_fature::repair_fee_rules() {
  rt::Session& s = session();
  db::Row row;
  const Rows r = query_one(s,
                           "SELECT COUNT(*) FROM hon WHERE hon_gmr_cod IS NULL OR hon_emp_cod IS NULL OR "
                           "hon_psv_solic IS NULL OR hon_ctf_categ IS NULL OR hon_ih_origem IS NULL",
                           {}, row);
  if (r != Rows::one || opt_long(row[0]).value_or(0) <= 0) return;
  static constexpr const char* steps[] = {
      "UPDATE hon SET hon_ctf_categ = '0' WHERE hon_ctf_categ IS NULL",
      "UPDATE hon SET hon_ih_origem = 'A' WHERE hon_ih_origem IS NULL",
      "UPDATE hon SET hon_psv_solic = 0 WHERE hon_psv_solic IS NULL",
      "INSERT INTO gmr (gmr_cod, gmr_nome) SELECT 0, '[Nao Especificado]' WHERE NOT EXISTS "
      "(SELECT 1 FROM gmr WHERE gmr_cod = 0)",
      "UPDATE hon SET hon_gmr_cod = 0 WHERE hon_gmr_cod IS NULL",
      "INSERT INTO emp (emp_cod, emp_cgc, emp_raz_soc, emp_nome_fantasia, emp_status) SELECT 0, '?', "
      "'[NÃO ESPECIFICADO]', '[NÃO ESPECIFICADO]', 'A' WHERE NOT EXISTS (SELECT 1 FROM emp WHERE emp_cod = 0)",
      "UPDATE hon SET hon_emp_cod = 0 WHERE hon_emp_cod IS NULL"};
  db::SideWork side(db::sqlca(s));
  for (const char* sql : steps) {
    const auto res = side.write(sql);
    if (res.sqlcode != 0) f_debug(s, "u_nv_fature: reparo de hon: " + res.sqlerrtext);
  }
}

void u_nv_fature::uof_proc_remoto(const OptStr& p_login) {
  i_bremoto = true;
  login = p_login.value_or("");
}

void u_nv_fature::uof_set_login_remoto(const OptStr& p_login) { login = p_login.value_or(""); }

void u_nv_fature::uof_config_pre_fatura(bool p_btaxaadm, bool p_bprintedos, bool p_bprocrateio) {
  i_btaxaadm = p_btaxaadm;
  i_bprintedos = p_bprintedos;
  i_bprocrateio = p_bprocrateio;
}

// ---- shared helpers ---------------------------------------------------------------------

std::string u_nv_fature::uof_erro_sql(const OptStr& p_msg) {
  db::Transaction& t = db::sqlca(session());
  if (t.sqlcode == 0) return "";
  std::string text = rt::trim(p_msg.value_or(""));
  if (!text.empty()) text += " \n";
  if (!rt::trim(t.sqlerrtext).empty()) text += "Mensagem de Erro: " + t.sqlerrtext;
  return text;
}

std::string u_nv_fature::uof_start_evt(OptDt& p_dtevt, const OptStr& p_sprocesso, const OptStr& p_smensagem,
                                       const OptStr& p_sobs, bool p_bstart) {
  if (!p_sprocesso || !p_smensagem) return "";
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_dtevt) p_dtevt = f_server_datetime(s);
  db::Savepoint step(t, "sp_fature_evt");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização da Nota (EVT)."));
  if (p_bstart) {
    db::Row row;
    for (int i = 0; i < 100; ++i) {
      const Rows r = query_one(s, "SELECT 1 FROM evt WHERE evt_dthr = ? AND evt_usr_login = ?",
                               {rt::Value::datetime(*p_dtevt), rt::Value::string(login)}, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da Nota (EVT)."));
      if (r == Rows::none) break;
      p_dtevt = p_dtevt->add_seconds(1);
    }
    t.execute("INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo, evt_registro, evt_obs) VALUES (?, ?, ?, ?, ?)",
              {rt::Value::datetime(*p_dtevt), rt::Value::string(login), rt::Value::string(*p_sprocesso),
               rt::Value::string(*p_smensagem), str_value(p_sobs, false)});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota (EVT)."));
  } else {
    const DateTime now = f_server_datetime(s);
    const std::int64_t secs =
        (now.time.microseconds_of_day() - p_dtevt->time.microseconds_of_day()) / 1000000;
    const std::string duration = secs < 120 ? std::to_string(secs) + "s"
                                            : std::to_string(secs / 60) + "m " + std::to_string(secs % 60) + "s";
    t.execute("UPDATE evt SET evt_registro = ? WHERE evt_dthr = ? AND evt_processo = ? AND evt_usr_login = ?",
              {rt::Value::string(*p_smensagem + " (Tempo: " + duration + ")"), rt::Value::datetime(*p_dtevt),
               rt::Value::string(*p_sprocesso), rt::Value::string(login)});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota (EVT-2)."));
  }
  step.release();
  return "";
}

void u_nv_fature::uof_registrar_log(OptLong p_nfatserie, OptLong p_nfatnum, const OptStr& p_scnvnome,
                                    const OptDec& p_nvalor, const OptStr& p_stexto) {
  if (!i_dwlog) return;
  const std::int32_t r = i_dwlog->insertrow(0);
  if (r <= 0) return;
  i_dwlog->setitem(r, "fat_serie", long_value(p_nfatserie));
  i_dwlog->setitem(r, "fat_num", long_value(p_nfatnum));
  i_dwlog->setitem(r, "cnv_nome", str_value(p_scnvnome, false));
  i_dwlog->setitem(r, "fat_vlr", p_nvalor ? rt::Value::decimal(*p_nvalor) : rt::Value::null(rt::Kind::Decimal));
  i_dwlog->setitem(r, "obs", str_value(p_stexto, false));
}

// ---- origin of a request ------------------------------------------------------------------

namespace {

// The origin from an attendance: "A" without it, "I" when the order's requesting provider is not
// the attendance's (or either is unknown), otherwise its request type.
std::string attendance_origin(rt::Session& s, std::optional<std::int32_t> mreq, std::int32_t pac, std::int32_t hsp,
                              bool inpatient_only) {
  db::Row row;
  std::string sql = "SELECT hsp_psv_solic, hsp_solic_tipo FROM hsp WHERE hsp_pac = ? AND hsp_num = ?";
  if (inpatient_only) sql += " AND hsp_trat_int = 'I'";
  if (query_one(s, sql, {rt::Value::long_(pac), rt::Value::long_(hsp)}, row) != Rows::one) return "A";
  const auto solic = opt_long(row[0]);
  if (!mreq || !solic || *mreq != *solic) return "I";
  return opt_str(row[1]).value_or("");
}

}  // namespace

std::string u_nv_fature::uof_define_origem(OptLong p_nosmmreq, OptLong p_npacreg, OptLong p_nhspnum) {
  if (!p_nhspnum || *p_nhspnum <= 0) return "A";
  return attendance_origin(session(), p_nosmmreq, p_npacreg.value_or(0), *p_nhspnum, true);
}

std::string u_nv_fature::uof_define_origem_x(OptLong p_nosmmreq, OptLong p_npacreg, OptLong p_nhspnum,
                                             OptLong p_nosmserie, OptLong p_nosmnum) {
  i_nosmseriehon = p_nosmserie.value_or(0);
  i_nosmnumhon = p_nosmnum.value_or(0);
  if (p_nhspnum && *p_nhspnum > 0)
    return attendance_origin(session(), p_nosmmreq, p_npacreg.value_or(0), *p_nhspnum, false);
  db::Row row;
  if (query_one(session(), "SELECT osm_ori_sol FROM osm WHERE osm_serie = ? AND osm_num = ?",
                {long_value(p_nosmserie), long_value(p_nosmnum)}, row) != Rows::one)
    return "A";
  return opt_str(row[0]).value_or("A");
}

// ---- note helpers -------------------------------------------------------------------------

u_nv_fature::OptDec u_nv_fature::uof_get_valor_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie,
                                                  OptLong p_nnfsnum, OptDec& p_nvalornota, OptDec& p_nvalorliq) {
  db::Row row;
  const Rows r = query_one(session(),
                           "SELECT nfs_valor, nfs_vlr_multa, nfs_vlr_iss, nfs_iss_ret, nfs_vlr_ir, nfs_ir_ret, "
                           "nfs_vlr_pis, nfs_pis_ret, nfs_vlr_cofins, nfs_cofins_ret, nfs_vlr_cssl, nfs_cssl_ret, "
                           "nfs_desconto, nfs_vlr_outros_imp FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                           "nfs_numero = ?",
                           {str_value(p_snfstipo, false), str_value(p_snfsserie, false), long_value(p_nnfsnum)}, row);
  if (r != Rows::one) {
    p_nvalornota.reset();
    p_nvalorliq.reset();
    return std::nullopt;
  }
  p_nvalornota = opt_dec(row[0]);
  const std::string tipo = p_snfstipo.value_or("");
  if (tipo != "NS" && tipo != "ND") {
    p_nvalorliq = p_nvalornota;
    return p_nvalornota;
  }
  auto amount = [&](int i) { return opt_dec(row[i]).value_or(Decimal()); };
  auto tax = [&](int i) { return opt_str(row[i + 1]).value_or("") == "N" ? Decimal() : amount(i); };
  const Decimal deductions = tax(2) + tax(4) + tax(6) + tax(8) + tax(10) + amount(12) + amount(13);
  p_nvalorliq = (amount(0) + amount(1) - deductions).round(2);
  return p_nvalornota;
}

bool u_nv_fature::uof_teste_repasse(const OptDt& p_dtbase) {
  if (!p_dtbase) return false;
  const DateTime day{p_dtbase->date, rt::Time{}};
  db::Row row;
  return query_one(session(), "SELECT 1 FROM rep WHERE rep_dt_inic <= ? AND rep_dt_fim >= ?",
                   {rt::Value::datetime(day), rt::Value::datetime(day)}, row) == Rows::none;
}

bool u_nv_fature::uof_verificar_valor(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                                      OptLong p_nmnsserie, OptLong p_nmnsnum, OptLong p_npacreg,
                                      const OptDec& p_nvalorrecebido, const OptDec& p_nvalorglosa,
                                      const OptDec& p_nvalortotal) {
  db::Row row;
  const Rows r = query_one(
      session(),
      "SELECT SUM(ext_valor_receb), SUM(ext_valor_glosa) FROM ext "
      "JOIN osm ON osm_serie = ext_osm_serie AND osm_num = ext_osm_num "
      "JOIN mns ON mns_serie = ext_mns_serie AND mns_num = ext_mns_num "
      "WHERE osm_pac = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? "
      "AND NOT (mns_serie = ? AND mns_num = ?)",
      {long_value(p_npacreg), str_value(p_snfstipo, false), str_value(p_snfsserie, false), long_value(p_nnfsnum),
       rt::Value::long_(p_nmnsserie.value_or(0)), rt::Value::long_(p_nmnsnum.value_or(0))},
      row);
  Decimal others;
  if (r == Rows::one) others = opt_dec(row[0]).value_or(Decimal()) + opt_dec(row[1]).value_or(Decimal());
  const Decimal used = p_nvalorrecebido.value_or(Decimal()) + p_nvalorglosa.value_or(Decimal()) + others;
  return !(p_nvalortotal.value_or(Decimal()) < used);
}

bool u_nv_fature::uof_get_conta_colig(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                                      OptStr& p_sccrcoligmatriz, OptStr& p_sccrcolig) {
  db::Row row;
  const Rows r = query_one(session(),
                           "SELECT gcc_ccr_colig_matriz, gcc_ccr_colig FROM gcc JOIN str ON str_cod = gcc_str_cod "
                           "JOIN nfs ON nfs_emp_codigo = str_cml_cnv_cod "
                           "WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                           {str_value(p_snfstipo, false), str_value(p_snfsserie, false), long_value(p_nnfsnum)}, row);
  if (r != Rows::one) return false;
  p_sccrcoligmatriz = opt_str(row[0]);
  p_sccrcolig = opt_str(row[1]);
  return true;
}

}  // namespace quorin
